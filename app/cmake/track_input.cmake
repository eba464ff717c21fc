# app_track_input: the timeline canvas's input (ui/widget/track/input/): the pointer gestures as a controller fed
# plain events and a clock, drops, keys, the context menu's entries and its widget, and the adapter that
# attaches them to the canvas (app_track_canvas) as its input handler. It changes the project through undo
# steps and the gesture state that the canvas paints; the editor's wiring (app_ui) makes the adapter.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
file(GLOB APP_TRACK_INPUT_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/input/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/input/*.h)
add_library(app_track_input STATIC ${APP_TRACK_INPUT_FILES})
target_include_directories(app_track_input PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_track_input PUBLIC app_track_canvas app_track_logic app_ui_parts app_model cutloom_intl
  Qt6::Widgets)
set_target_properties(app_track_input PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_track_input)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/ui_timeline_input_<name>_test.cpp is one program, app_timeline_input_<name>: gestures, drops, keys
# and the menu on real projects on the media core (headless EGL, from build/bin), with an injected clock.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
file(GLOB APP_TRACK_INPUT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/ui_timeline_input_*_test.cpp)
foreach(src ${APP_TRACK_INPUT_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^ui_timeline_input_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_timeline_input_${stem} SOURCES ${src} LIBS app_track_input Qt6::Test embedder_test_support
    LABELS ui_timeline_input TIMEOUT 180)
  if(TARGET app_timeline_input_${stem})
    set_property(TEST app_timeline_input_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    target_include_directories(app_timeline_input_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    # The widget test stands on the canvas tests' support, which saves its pictures there.
    target_compile_definitions(app_timeline_input_${stem} PRIVATE
      CUTLOOM_UI_TIMELINE_PICTURES="${CMAKE_BINARY_DIR}/ui_timeline_pictures")
    add_dependencies(app_timeline_input_${stem} nimbic_export nimbic)
  endif()
endforeach()
