# The export (render/export_*, after render.cmake): its thread rebuilds the project from the saved text (app_works), draws its
# subtitles through the GUI thread's text-raster proxy (app_clients_qt) and drives the host's encoders and
# writer. The sources are app_render's (its glob); this file adds what they link and the export tests.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
target_link_libraries(app_render PUBLIC app_works PRIVATE app_clients_qt)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/export_<name>_test.cpp is one program, app_export_<name>: the real media core on Mesa, the real
# host services in-process, media made by the ffmpeg program at test time and judged by ffprobe, offscreen Qt
# for the GUI thread's text painter and the progress dialog. Every texture the host or the slices make passes
# through the clients' texture ledger (--wrap, see clients_media_support.h).
file(GLOB APP_EXPORT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/export_*_test.cpp)
foreach(src ${APP_EXPORT_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^export_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_export_${stem} SOURCES ${src}
    LIBS app_render app_controller app_works app_clients_qt host_services embedder_qt embedder_test_support
      app_assets nimbic_export $<TARGET_NAME_IF_EXISTS:app_ui_dialogs> Qt6::Test
    LABELS export TIMEOUT 300)
  if(NOT TARGET app_export_${stem})
    continue()
  endif()
  add_dependencies(app_export_${stem} nimbic_export nimbic)
  target_include_directories(app_export_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/host/tests ${CMAKE_SOURCE_DIR}/nimbic/src ${CMAKE_SOURCE_DIR}/nimbic_core
    ${CMAKE_SOURCE_DIR}/framedeck/tests)
  target_link_options(app_export_${stem} PRIVATE -Wl,--wrap=createGsTexture
    -Wl,--wrap=createGsTextureBottomUp -Wl,--wrap=destroyGsTexture)
  set_property(TEST app_export_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
