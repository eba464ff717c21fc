# app_render: the preview render thread with its per-thread render manager and render context (render/), on
# the embedder's worker threads and the media core binding. Qt Core for the asset bytes, Qt Gui only to decode
# the rotate icon on the preview thread.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)

file(GLOB APP_RENDER_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/render/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/render/*.h)
add_library(app_render STATIC ${APP_RENDER_FILES})
target_include_directories(app_render PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_render PUBLIC app_model app_assets nimbic_binding embedder Qt6::Core PRIVATE Qt6::Gui)
set_target_properties(app_render PROPERTIES POSITION_INDEPENDENT_CODE ON)
cutloom_target_defaults(app_render)

# --- Tests ---------------------------------------------------------------------------------------------------
# Every tests/render_<name>_test.cpp is one test program, app_render_<name>, over the real media core and the
# real texture plug-in (both opened from build/bin, as the App opens them), headless on EGL.
file(GLOB APP_RENDER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/render_*_test.cpp)
foreach(src ${APP_RENDER_TESTS})
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "^render_(.*)_test$" "\\1" stem ${stem})
  cutloom_add_gtest(app_render_${stem} SOURCES ${src} LIBS app_render Qt6::Gui ${CMAKE_DL_LIBS}
    LABELS render TIMEOUT 120)
  if(TARGET app_render_${stem})
    # The tests count the media core calls of the preview thread through the binding's per-thread tables.
    target_include_directories(app_render_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
      ${CMAKE_SOURCE_DIR}/nimbic/src)
    add_dependencies(app_render_${stem} nimbic_export nimbic)
  endif()
endforeach()
