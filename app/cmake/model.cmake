# app_model: the project model (drawable/), the undo stack and its changes (undo/) and the models of the UI's
# views (ui/view_model/). Qt Core, and Qt Gui's image codecs for the materials and the sticker library (with
# rlottie for Lottie stickers and the asset bundle for the material thumbnails); no widgets: widgets link this
# library, never the reverse, so a widget include here fails to build. It drives the media core through the binding, awaits through the embedder's tasks and reaches
# the host's decoders through the clients; subtitle text is drawn through the Qt-free rasterizer interface
# (embeded_plugin/qt/text_rasterizer.h, header-only), whose drawing library the UI links.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)

file(GLOB APP_MODEL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/drawable/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/undo/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/view_model/*.cpp)
file(GLOB APP_MODEL_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/drawable/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/undo/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/view_model/*.h)
add_library(app_model STATIC ${APP_MODEL_SOURCES} ${APP_MODEL_HEADERS})
target_include_directories(app_model PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_model PUBLIC Qt6::Core Qt6::Gui nimbic_binding cutloom_intl embedder app_clients
  PRIVATE app_assets PkgConfig::RLOTTIE lottie_json_check)
set_target_properties(app_model PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_model)

# The settings file (app_config/): its INI reader and writer and the settings model.
file(GLOB APP_CONFIG_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/app_config/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app_config/*.h)
target_sources(app_model PRIVATE ${APP_CONFIG_FILES})

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/model_<name>_test.cpp is one test program, app_model_<name>. They run the real media core
# headless: the programs land in build/bin beside libnimbic_export.so and libnimbic.so, which the binding opens.
file(GLOB APP_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/model_*_test.cpp)
foreach(src ${APP_MODEL_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^model_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_model_${stem} SOURCES ${src} LIBS app_model LABELS model TIMEOUT 120)
  if(TARGET app_model_${stem})
    target_include_directories(app_model_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    add_dependencies(app_model_${stem} nimbic_export nimbic)
  endif()
endforeach()

# The slice and transition tests (tests/model_slices_*_test.cpp, tests/model_transition_*_test.cpp) and the
# material and recording tests (model_materials_test.cpp, model_recording_test.cpp) also run the real host
# services in-process (the decoders, probes, recorder and Lottie frames the model asks for), draw subtitle
# text with the GUI thread's painter (offscreen Qt) and register the asset bundle's programs. Every texture the
# host or the slices make passes through the clients' texture ledger (--wrap, see clients_media_support.h).
foreach(src ${APP_MODEL_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^model_(.*)_test$" "\\1" stem ${stem})
  if(NOT TARGET app_model_${stem} OR NOT stem MATCHES "^(slices|transition)_|^(materials|recording)$")
    continue()
  endif()
  target_link_libraries(app_model_${stem} PRIVATE host_services embedder_test_support app_clients_qt app_assets
    nimbic_export)
  target_include_directories(app_model_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/host/tests
    ${CMAKE_SOURCE_DIR}/nimbic/src ${CMAKE_SOURCE_DIR}/nimbic_core ${CMAKE_SOURCE_DIR}/framedeck/tests)
  target_link_options(app_model_${stem} PRIVATE -Wl,--wrap=createGsTexture
    -Wl,--wrap=createGsTextureBottomUp -Wl,--wrap=destroyGsTexture)
  set_tests_properties(app_model_${stem} PROPERTIES TIMEOUT 300)
  set_property(TEST app_model_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
