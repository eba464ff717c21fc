# app_track_logic: the timeline's rules without widgets (ui/widget/track/logic/): time and pixels, the rows
# of the tracks, the gesture state, the paint records of slices and overlay, and the trim, move, snap and
# placement rules. It links the project model only (Qt Core), so every rule is tested without a widget; the
# timeline canvas turns its records into painting and its rules into gestures.
file(GLOB APP_TRACK_LOGIC_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/logic/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/logic/*.h)
add_library(app_track_logic STATIC ${APP_TRACK_LOGIC_FILES})
target_include_directories(app_track_logic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_track_logic PUBLIC app_model)
set_target_properties(app_track_logic PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_track_logic)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/track_logic_<name>_test.cpp is one program, app_track_logic_<name>. They build real projects,
# whose scene is the media core's: the programs land in build/bin beside the media core and the plug-in.
file(GLOB APP_TRACK_LOGIC_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/track_logic_*_test.cpp)
foreach(src ${APP_TRACK_LOGIC_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^track_logic_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_track_logic_${stem} SOURCES ${src} LIBS app_track_logic LABELS track_logic TIMEOUT 120)
  if(TARGET app_track_logic_${stem})
    target_include_directories(app_track_logic_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    add_dependencies(app_track_logic_${stem} nimbic_export nimbic)
  endif()
endforeach()
