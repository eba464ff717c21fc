# --- app_ui_resource: the resource pane (ui/widget/resource/): its tab column and the material, transition,
# sticker and works pages, the import of materials and the drag payload of every resource page. Qt Widgets
# over the shared controls and the project model; Lottie stickers play through rlottie. app_ui links it (the
# main window puts the pane into its left region); it needs nothing of app_ui but header-only types (the
# editor context's accessors, ShellServices).
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
if(NOT TARGET PkgConfig::RLOTTIE)
  pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
endif()

file(GLOB APP_UI_RESOURCE_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/resource/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/resource/*.h)
add_library(app_ui_resource STATIC ${APP_UI_RESOURCE_FILES})
target_include_directories(app_ui_resource PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_ui_resource
  PUBLIC app_ui_parts app_model app_clients app_assets cutloom_intl embedder Qt6::Widgets
  PRIVATE PkgConfig::RLOTTIE)
set_target_properties(app_ui_resource PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_ui_resource)

# --- Tests: every tests/ui_resource_<name>_test.cpp is one program, app_ui_resource_<name> -------------------
# Offscreen pages driven by QTest over the real model, the real host services in-process (probes and
# thumbnails of media made by the ffmpeg command line) and the media core headless from build/bin. The
# grabs land in build/ui_resource_grabs/.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
file(GLOB APP_UI_RESOURCE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/ui_resource_*_test.cpp)
foreach(src ${APP_UI_RESOURCE_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^ui_resource_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_ui_resource_${stem} SOURCES ${src}
    LIBS app_ui app_ui_resource host_services embedder_qt Qt6::Test embedder_test_support
    LABELS ui_resource TIMEOUT 180)
  if(TARGET app_ui_resource_${stem})
    set_property(TEST app_ui_resource_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    target_include_directories(app_ui_resource_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(app_ui_resource_${stem} PRIVATE
      CUTLOOM_UI_RESOURCE_GRABS="${CMAKE_BINARY_DIR}/ui_resource_grabs")
    target_link_libraries(app_ui_resource_${stem} PRIVATE PkgConfig::RLOTTIE)
    set_target_properties(app_ui_resource_${stem} PROPERTIES AUTOMOC ON)
    add_dependencies(app_ui_resource_${stem} nimbic_export nimbic)
  endif()
endforeach()
