# app_clients_qt: the client services that need the toolkit's text engine (embeded_plugin/qt/): the subtitle
# rasterizer of the GUI thread and the proxy through which an export thread has its text drawn there. Qt Gui.
# The project model (Qt Core only) reaches them through embeded_plugin/qt/text_rasterizer.h, a header-only
# interface it includes without linking this library.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

set(CLIENTS_QT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/embeded_plugin/qt)
add_library(app_clients_qt STATIC
  ${CLIENTS_QT_DIR}/cjk_fallback_family.cpp ${CLIENTS_QT_DIR}/cjk_fallback_family.h
  ${CLIENTS_QT_DIR}/local_text_painter.cpp ${CLIENTS_QT_DIR}/local_text_painter.h
  ${CLIENTS_QT_DIR}/proxy_text_rasterizer.cpp ${CLIENTS_QT_DIR}/proxy_text_rasterizer.h
  ${CLIENTS_QT_DIR}/text_picture.h
  ${CLIENTS_QT_DIR}/text_raster_message.cpp ${CLIENTS_QT_DIR}/text_raster_message.h
  ${CLIENTS_QT_DIR}/text_raster_request.h
  ${CLIENTS_QT_DIR}/text_rasterizer.h
  ${CLIENTS_QT_DIR}/ui_proxy.cpp ${CLIENTS_QT_DIR}/ui_proxy.h)
target_include_directories(app_clients_qt PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_clients_qt PUBLIC embedder Qt6::Gui PRIVATE PkgConfig::FONTCONFIG)
set_target_properties(app_clients_qt PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_clients_qt)

# app_clients_wav: the waveform cache (embeded_plugin/qt/extract_wav_singleton.*), audio converted by the
# ffmpeg program into cached WAV files, and the process runner it uses. Qt Core only: the project model links it.
add_library(app_clients_wav STATIC
  ${CLIENTS_QT_DIR}/extract_wav_singleton.cpp ${CLIENTS_QT_DIR}/extract_wav_singleton.h
  ${CLIENTS_QT_DIR}/process_runner.cpp ${CLIENTS_QT_DIR}/process_runner.h)
target_include_directories(app_clients_wav PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_clients_wav PUBLIC app_clients embedder Qt6::Core)
set_target_properties(app_clients_wav PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_clients_wav)

# --- Tests: every tests/clients_qt_<name>_test.cpp is one program, app_clients_qt_<name> ---------------------
# Offscreen Qt with fontconfig's fonts; media made by the ffmpeg program at test time. The text test writes
# the pictures it checks into build/clients_qt_pictures/ for looking over.
file(GLOB APP_CLIENTS_QT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/clients_qt_*_test.cpp)
foreach(src ${APP_CLIENTS_QT_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^clients_qt_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_clients_qt_${stem} SOURCES ${src} LIBS app_clients_qt embedder_qt embedder_test_support
    LABELS clients_qt TIMEOUT 120)
  if(TARGET app_clients_qt_${stem})
    set_property(TEST app_clients_qt_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    target_include_directories(app_clients_qt_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(app_clients_qt_${stem} PRIVATE
      CUTLOOM_CLIENTS_QT_PICTURES="${CMAKE_BINARY_DIR}/clients_qt_pictures")
    # A program with the host support runs the real host services in-process (the programs land in
    # build/bin beside the media core, which the host links) with the waveform cache.
    file(STRINGS ${src} host_support REGEX "#include \"clients_qt_host_support.h\"")
    if(host_support)
      target_link_libraries(app_clients_qt_${stem} PRIVATE app_clients_wav host_services)
      target_include_directories(app_clients_qt_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/host/tests)
      add_dependencies(app_clients_qt_${stem} nimbic_export nimbic)
    endif()
    # A program that checks against the data folder of the settings links the model layer that has it.
    file(STRINGS ${src} data_folder REGEX "#include \"app_config/app_data_folder.h\"")
    if(data_folder)
      target_link_libraries(app_clients_qt_${stem} PRIVATE app_model)
    endif()
  endif()
endforeach()
