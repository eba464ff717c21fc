# --- app_ui: the editor's screens and controllers: start-up and its settings loader, the editor shell, the main
# window layout (ui/widget/, every sub-folder but those with a layer of their own: the shared controls in parts/
# and font/, the dialogs in dialog/, the resource pane in resource/, the timeline in track/). Qt
# Widgets. libApp.so and the UI tests link it. The host-service clients (embeded_plugin/) and the layers above
# are linked as soon as their targets exist.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)

file(GLOB_RECURSE APP_UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/*.h)
list(FILTER APP_UI_SOURCES EXCLUDE REGEX "/ui/widget/(parts|font|dialog|resource|track)/")
add_library(app_ui STATIC ${APP_UI_SOURCES})
target_include_directories(app_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_ui PUBLIC Qt6::Widgets app_ui_parts app_model app_assets app_render nimbic_binding
  embedder cutloom_intl app_controller app_works_controller app_clients_qt app_clients_wav $<TARGET_NAME_IF_EXISTS:app_clients>
  $<TARGET_NAME_IF_EXISTS:app_ui_dialogs> $<TARGET_NAME_IF_EXISTS:app_ui_resource> app_track_logic app_track_paint
  app_track_canvas app_track_input)
set_target_properties(app_ui PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_ui)

# --- Tests: every tests/ui_<name>_test.cpp but those of the layers above (ui_parts_*, ui_dialogs_*,
# ui_resource_*, ui_timeline_*) is one program, app_ui_<name>.
# Offscreen widgets driven by QTest, with the real media core (headless EGL) beside them in build/bin and, where
# a test needs the host, the real host services in-process.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
file(GLOB APP_UI_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/ui_*_test.cpp)
list(FILTER APP_UI_TESTS EXCLUDE REGEX "/ui_(parts|dialogs|resource|timeline)_[^/]*$")
foreach(src ${APP_UI_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^ui_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_ui_${stem} SOURCES ${src} LIBS app_ui Qt6::Test embedder_qt embedder_test_support
    host_services LABELS ui TIMEOUT 180)
  if(TARGET app_ui_${stem})
    target_include_directories(app_ui_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set_property(TEST app_ui_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    add_dependencies(app_ui_${stem} nimbic_export nimbic)
  endif()
endforeach()
# The soak runs for a set time (CUTLOOM_SOAK_SECONDS, a minute by default) plus the ends of its rounds.
if(TARGET app_ui_soak)
  set_tests_properties(app_ui_soak PROPERTIES TIMEOUT 600)
endif()
