# app_track_canvas: the timeline's widgets (ui/widget/track/canvas/): the canvas with its background and overlay
# painters over the slice painters, the track heads, the ruler and the track area that holds them with its
# scroll bars. It also holds the facts source that reads the model's slice kinds for the paint records. Qt
# Widgets over the timeline logic, the slice painters, the model and the asset bundle; the editor's layout
# (app_ui) links it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
file(GLOB APP_TRACK_CANVAS_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/canvas/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/track/canvas/*.h)
add_library(app_track_canvas STATIC ${APP_TRACK_CANVAS_FILES})
target_include_directories(app_track_canvas PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_track_canvas PUBLIC app_track_paint app_track_logic app_model app_assets cutloom_intl
  embedder Qt6::Widgets)
set_target_properties(app_track_canvas PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_track_canvas)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/ui_timeline_<name>_test.cpp is one program, app_ui_timeline_<name>: offscreen widgets rendered into
# images and probed, over real projects on the media core (headless EGL, from build/bin). The rendered pictures
# are written into build/ui_timeline_pictures/ for looking over.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
file(GLOB APP_TRACK_CANVAS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/ui_timeline_*_test.cpp)
# The canvas's input has its own tests (track_input.cmake).
list(FILTER APP_TRACK_CANVAS_TESTS EXCLUDE REGEX "/ui_timeline_input_[^/]*$")
foreach(src ${APP_TRACK_CANVAS_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^ui_timeline_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_ui_timeline_${stem} SOURCES ${src} LIBS app_track_canvas Qt6::Test embedder_test_support
    LABELS ui_timeline TIMEOUT 180)
  if(TARGET app_ui_timeline_${stem})
    set_property(TEST app_ui_timeline_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    target_include_directories(app_ui_timeline_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(app_ui_timeline_${stem} PRIVATE
      CUTLOOM_UI_TIMELINE_PICTURES="${CMAKE_BINARY_DIR}/ui_timeline_pictures")
    add_dependencies(app_ui_timeline_${stem} nimbic_export nimbic)
  endif()
endforeach()
