# app_works: project files (works/): the ".clw2" document, its value encodings, its XML through pugixml, the
# writer from the project model and the reader into it. Qt Core only; the model layer below it. An archive tells a
# Lottie sticker by the checks the host's Lottie loader runs (rlottie, lottie_json_check).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
find_package(pugixml REQUIRED)

file(GLOB APP_WORKS_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/works/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/works/*.h)
add_library(app_works STATIC ${APP_WORKS_FILES})
target_include_directories(app_works PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_works PUBLIC app_model Qt6::Core PRIVATE pugixml::pugixml PkgConfig::RLOTTIE
  lottie_json_check)
set_target_properties(app_works PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_works)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/works_<name>_test.cpp is one test program, app_works_<name>. The document tests need nothing but
# the library; the project tests (works_project_*) run the real media core and host services like the slice
# tests of app_model.
file(GLOB APP_WORKS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/works_*_test.cpp)
foreach(src ${APP_WORKS_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^works_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_works_${stem} SOURCES ${src} LIBS app_works pugixml::pugixml LABELS works TIMEOUT 300)
  if(NOT TARGET app_works_${stem})
    continue()
  endif()
  target_include_directories(app_works_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/framedeck/tests)
  if(stem MATCHES "^project_")
    add_dependencies(app_works_${stem} nimbic_export nimbic)
    target_link_libraries(app_works_${stem} PRIVATE host_services embedder_test_support app_clients_qt app_assets
      nimbic_export)
    target_include_directories(app_works_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/host/tests
      ${CMAKE_SOURCE_DIR}/nimbic/src ${CMAKE_SOURCE_DIR}/nimbic_core)
    target_link_options(app_works_${stem} PRIVATE -Wl,--wrap=createGsTexture
    -Wl,--wrap=createGsTextureBottomUp -Wl,--wrap=destroyGsTexture)
    set_property(TEST app_works_${stem} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  # The edits test drives the timeline's own input (drops, drags, keys) before it saves.
  if(stem STREQUAL "project_edits")
    target_link_libraries(app_works_${stem} PRIVATE app_track_input)
  endif()
endforeach()
