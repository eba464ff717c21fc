# The preview canvas (ui/widget/preview/, compiled into app_ui with the rest of ui/widget/) shows the preview
# render thread's picture through the embedder's raster texture widget, so the UI layer links embedder_qt.
# Its tests are app_ui_preview_* (tests/ui_preview_*_test.cpp, declared with the other UI tests in ui.cmake).
target_link_libraries(app_ui PUBLIC embedder_qt)
# The canvas test stretches a subtitle, which measures its text with the toolkit's text painter.
if(TARGET app_ui_preview_canvas)
  target_link_libraries(app_ui_preview_canvas PRIVATE app_clients_qt)
endif()
