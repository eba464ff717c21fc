# --- The property panels' tests (tests/ui_edit_*_test.cpp, declared with the other UI tests in ui.cmake): they
# compare the saved project text around each edit, measure subtitles with the toolkit's text painter and run
# the real host services in-process (video slices).
foreach(edit_test app_ui_edit_media app_ui_edit_subtitle app_ui_edit_transition app_ui_edit_audio app_ui_edit_crop)
  if(TARGET ${edit_test})
    target_link_libraries(${edit_test} PRIVATE app_works app_clients_qt)
    target_include_directories(${edit_test} PRIVATE ${CMAKE_SOURCE_DIR}/host/tests)
  endif()
endforeach()
