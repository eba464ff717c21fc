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

# --- Tests: every tests/clients_qt_<name>_test.cpp is one program, app_clients_qt_<name> ---------------------
# Offscreen Qt with fontconfig's fonts. The text test writes the pictures it checks into
# build/clients_qt_pictures/ for looking over.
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
  endif()
endforeach()
