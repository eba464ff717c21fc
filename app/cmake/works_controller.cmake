# app_works_controller: the project-file commands (open, save, create, archive, auto-save) with their
# auto-save clock (controller/works_*, controller/timed_save_controller.*) and the prompts that show the
# editor's dialogs for them. Over the project files, the models and the dialogs; the app_ui layer links it
# and the wiring makes one per editor. The files are listed: controller/ holds other layers' files too.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)

add_library(app_works_controller STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/auto_save_copy.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/auto_save_registry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/auto_save_registry.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/timed_save_controller.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/timed_save_controller.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/works_controller.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/works_controller.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/works_dialog_prompts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/works_dialog_prompts.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/works_prompts.h)
target_include_directories(app_works_controller PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_works_controller PUBLIC app_works app_model app_ui_parts app_ui_dialogs cutloom_intl
  embedder Qt6::Widgets)
set_target_properties(app_works_controller PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_works_controller)

# --- Tests: every tests/workctl_<name>_test.cpp is one program, app_workctl_<name> ----------------------------
# The commands over the real project model, media core and host services in-process (as the project-file
# tests of app_works), with scripted answers in place of the dialogs and real files in temporary folders.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
file(GLOB APP_WORKCTL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/workctl_*_test.cpp)
foreach(src ${APP_WORKCTL_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^workctl_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_workctl_${stem} SOURCES ${src}
    LIBS app_works_controller host_services embedder_test_support app_clients_qt app_assets nimbic_export Qt6::Test
    LABELS works TIMEOUT 300)
  if(NOT TARGET app_workctl_${stem})
    continue()
  endif()
  add_dependencies(app_workctl_${stem} nimbic_export nimbic)
  target_include_directories(app_workctl_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/framedeck/tests ${CMAKE_SOURCE_DIR}/host/tests ${CMAKE_SOURCE_DIR}/nimbic/src
    ${CMAKE_SOURCE_DIR}/nimbic_core)
  target_link_options(app_workctl_${stem} PRIVATE -Wl,--wrap=createGsTexture
    -Wl,--wrap=createGsTextureBottomUp -Wl,--wrap=destroyGsTexture)
  set_property(TEST app_workctl_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
