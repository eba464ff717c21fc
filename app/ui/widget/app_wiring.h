#pragma once

#include "ui/widget/dialog/export_command.h"
#include "ui/widget/ui_application.h"

namespace embedder {
struct AppContext;
class Messenger;
}  // namespace embedder

namespace cutloom {

// The one place where the App's layers meet: the options of the UI inside the host's window, with every
// service and screen that exists so far. Layers built later plug in here: the host-service client, the render
// manager, the playback clock, the project files, the export controller and the timeline's caches fill
// ShellServices; the menu bar, the preview, the resource pane, the property panels, the edit toolbar and the
// track area fill HomeRegions. The context's messenger and window must outlive what this answers.
UiApplication::Options makeApplicationOptions(const embedder::AppContext& context);

class EditorContext;

// The Export command's sink for the menu bar and the edit toolbar (runExportCommand): the output controller's
// flow over the editor's project, the GUI thread's render manager and host client, with the progress box
// over the editor's window and the error box on failure. The messenger outlives the export; the editor may go
// before it ends (the App ending meanwhile), and the flow then only stops the export thread.
OutputSink makeExportSink(EditorContext& editor, const embedder::Messenger& messenger);

}  // namespace cutloom
