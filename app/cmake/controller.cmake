# app_controller: the controllers of the editor that are not widgets: the playback clock with its audio feed
# and voice-recording control, the export command's flow (controller/). On the GUI thread with a QTimer (Qt Core); the sound goes to the
# host's PCM player through the clients, the mixing through the media core binding, the preview pokes to the
# render layer. The files are listed: controller/ also holds headers of other layers' controllers.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)

add_library(app_controller STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/edit_project_player.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/edit_project_player.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/output_controller.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/output_controller.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/pcm_output.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/pcm_output.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/playback_controller.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/playback_controller.h
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/slice_recorder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/slice_recorder.h)
target_include_directories(app_controller PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_controller PUBLIC app_model app_render app_clients nimbic_binding embedder Qt6::Core)
set_target_properties(app_controller PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_controller)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/controller_<name>_test.cpp is one test program, app_controller_<name>: the GUI thread's Qt loop
# (offscreen) carrying the embedder's loop, the real media core and mixer, the real host services in-process
# and, for the sound tests, the run's PulseAudio null sink (skipped without a sound server).
file(GLOB APP_CONTROLLER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/controller_*_test.cpp)
foreach(src ${APP_CONTROLLER_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^controller_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_controller_${stem} SOURCES ${src}
    LIBS app_controller host_services embedder_qt embedder_test_support Qt6::Core
    LABELS controller TIMEOUT 180)
  if(TARGET app_controller_${stem})
    set_property(TEST app_controller_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    # The preview tests count the preview thread's media core calls through the binding's tables.
    target_include_directories(app_controller_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
      ${CMAKE_SOURCE_DIR}/host/tests ${CMAKE_SOURCE_DIR}/nimbic/src)
    add_dependencies(app_controller_${stem} nimbic_export nimbic)
  endif()
endforeach()
