# --- app_assets: the asset bundle (../assets) as one Qt resource, and its accessor ---------------------------
# Nothing generated is committed. asset_gen (a host tool built here) renders the icons from their SVG
# sources, draws and encodes the stickers (ffmpeg CLI) and pastes the GLSL programs together, each step into
# build/assets with a list of what it wrote; rcc compiles the listed files into one binary resource tree
# that asset_data.cpp embeds with .incbin. Each step reruns only when its own sources or the tool change.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Svg)
find_program(CUTLOOM_FFMPEG ffmpeg REQUIRED)
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)

set(ASSETS_SOURCE ${CMAKE_SOURCE_DIR}/assets)
set(ASSETS_OUT ${CMAKE_BINARY_DIR}/assets)
file(MAKE_DIRECTORY ${ASSETS_OUT})

file(GLOB ASSET_GEN_SOURCES CONFIGURE_DEPENDS ${ASSETS_SOURCE}/tool/*.cpp)
add_executable(asset_gen ${ASSET_GEN_SOURCES})
target_link_libraries(asset_gen PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(asset_gen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ASSETS_OUT})
cutloom_target_defaults(asset_gen)

# The tool runs at build time in every build type: under sanitizers its third-party leaks and races are
# not this build's subject.
set(ASSET_GEN ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
  TSAN_OPTIONS=report_bugs=0 $<TARGET_FILE:asset_gen>)

file(GLOB_RECURSE ASSET_ICON_SOURCES CONFIGURE_DEPENDS ${ASSETS_SOURCE}/icons/*)
file(GLOB ASSET_GLSL_SOURCES CONFIGURE_DEPENDS ${ASSETS_SOURCE}/glsl/*.glsl)
add_custom_command(OUTPUT ${ASSETS_OUT}/icons.list
  COMMAND ${ASSET_GEN} icons ${ASSETS_SOURCE}/icons ${ASSETS_OUT}
  DEPENDS asset_gen ${ASSET_ICON_SOURCES}
  COMMENT "Rendering the icons" VERBATIM)
add_custom_command(OUTPUT ${ASSETS_OUT}/glsl.list
  COMMAND ${ASSET_GEN} glsl ${ASSETS_SOURCE}/glsl ${ASSETS_OUT}
  DEPENDS asset_gen ${ASSET_GLSL_SOURCES}
  COMMENT "Collecting the GLSL programs" VERBATIM)
add_custom_command(OUTPUT ${ASSETS_OUT}/stickers.list
  COMMAND ${ASSET_GEN} stickers ${ASSETS_OUT} ${CUTLOOM_FFMPEG}
  DEPENDS asset_gen
  COMMENT "Drawing and encoding the stickers" VERBATIM)
add_custom_command(OUTPUT ${ASSETS_OUT}/assets.rcc
  COMMAND ${ASSET_GEN} qrc ${ASSETS_OUT} icons.list glsl.list stickers.list
  COMMAND Qt6::rcc --binary -o ${ASSETS_OUT}/assets.rcc ${ASSETS_OUT}/assets.qrc
  DEPENDS asset_gen ${ASSETS_OUT}/icons.list ${ASSETS_OUT}/glsl.list ${ASSETS_OUT}/stickers.list
  COMMENT "Compiling the asset bundle" VERBATIM)

add_library(app_assets STATIC assets/asset_bundle.cpp assets/asset_missing_error.cpp assets/asset_data.cpp)
target_include_directories(app_assets PUBLIC assets)
target_link_libraries(app_assets PUBLIC Qt6::Core Qt6::Gui)
target_compile_definitions(app_assets PRIVATE CUTLOOM_ASSET_RCC="${ASSETS_OUT}/assets.rcc")
set_source_files_properties(assets/asset_data.cpp PROPERTIES OBJECT_DEPENDS ${ASSETS_OUT}/assets.rcc)
set_target_properties(app_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_assets)

# Every icon at UI size on one picture (build/assets/icon_sheet.png), for looking the set over.
add_custom_target(asset_sheet
  COMMAND ${ASSET_GEN} sheet ${ASSETS_SOURCE}/icons ${ASSETS_OUT} ${ASSETS_OUT}/icon_sheet.png
  DEPENDS ${ASSETS_OUT}/icons.list
  COMMENT "Drawing the icon sheet" VERBATIM)

# --- Tests: every tests/assets_<name>_test.cpp is one program, app_assets_<name> ---------------------------
file(GLOB APP_ASSET_TESTS CONFIGURE_DEPENDS tests/assets_*_test.cpp)
foreach(src ${APP_ASSET_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_test$" "" stem ${stem})
  cutloom_add_gtest(app_${stem} SOURCES ${src} LIBS app_assets LABELS assets TIMEOUT 120)
endforeach()
if(TARGET app_assets_stickers)
  target_link_libraries(app_assets_stickers PRIVATE PkgConfig::RLOTTIE)
endif()
if(TARGET app_assets_glsl)
  # Opens libnimbic_export.so from its own folder as the App does; links nothing of the media core.
  target_link_libraries(app_assets_glsl PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(app_assets_glsl nimbic_export)
endif()
