# The preview canvas (ui/widget/preview/, compiled into app_ui with the rest of ui/widget/) shows the preview
# render thread's picture through the embedder's raster texture widget, so the UI layer links embedder_qt.
# Its tests are app_ui_preview_* (tests/ui_preview_*_test.cpp, declared with the other UI tests in ui.cmake).
target_link_libraries(app_ui PUBLIC embedder_qt)
