# --- app_ui_parts: the shared controls and generic dialogs (ui/widget/parts/) and the font selector
# (ui/widget/font/). Qt Widgets; pictures come from app_assets, texts of the screens that use them from
# cutloom_intl. The larger app_ui layer links it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

file(GLOB APP_UI_PARTS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/parts/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/font/*.cpp)
file(GLOB APP_UI_PARTS_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/parts/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/widget/font/*.h)
add_library(app_ui_parts STATIC ${APP_UI_PARTS_SOURCES} ${APP_UI_PARTS_HEADERS})
target_include_directories(app_ui_parts PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_ui_parts PUBLIC Qt6::Widgets cutloom_intl app_assets PRIVATE app_clients_qt PkgConfig::FONTCONFIG)
set_target_properties(app_ui_parts PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC ON)
cutloom_target_defaults(app_ui_parts)

# --- Tests: every tests/ui_parts_<name>_test.cpp is one program, app_ui_parts_<name> -------------------------
# Offscreen widgets driven by QTest. The grab test writes a PNG of each control into build/ui_parts_grabs/.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
file(GLOB APP_UI_PARTS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/ui_parts_*_test.cpp)
foreach(src ${APP_UI_PARTS_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^ui_parts_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_ui_parts_${stem} SOURCES ${src} LIBS app_ui_parts Qt6::Test embedder_test_support
    LABELS ui_parts TIMEOUT 120)
  if(TARGET app_ui_parts_${stem})
    set_property(TEST app_ui_parts_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    target_compile_definitions(app_ui_parts_${stem} PRIVATE
      CUTLOOM_UI_PARTS_GRABS="${CMAKE_BINARY_DIR}/ui_parts_grabs")
  endif()
endforeach()
