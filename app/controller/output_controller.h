#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controller/output_option.h"
#include "embedder/task.h"
#include "render/export_loop.h"

namespace cutloom {

// The one export command: given the confirmed OutputOption it first checks every medium the export reads
// (a missing one gets the missing-media box, and the export starts only when the user goes on), writes the
// open project to text, stops the preview thread, starts the export thread, shows the progress box until the
// user presses "Done" (or the export fails), stops the export thread, restarts the preview, closes the box
// and reveals the file. "Done", Esc or the box's close button before the export's end stop it: that is a
// cancel, whose file is discarded (an earlier file at the path stays) and the user is told; a failed export
// shows the error and its reason. Neither reveals anything. One export at a time for the whole process: a
// second one while one runs is ignored. GUI thread only; it never waits for the export thread but through its
// awaited steps.
class OutputController : public std::enable_shared_from_this<OutputController> {
  public:
    // What the flow needs of the layers around it; all run on the GUI thread.
    struct Services {
        std::function<std::string()> writeProject;  // the open project as ".clw2" text
        // Filled into every ExportParam: the GUI thread's token and the project's own file.
        std::function<ExportParam()> baseParam;
        std::function<embedder::Task<void>()> stopPreview;
        std::function<embedder::Task<bool>(ExportParam param)> startOutput;
        std::function<embedder::Task<void>()> stopOutput;
        std::function<std::optional<std::string>()> outputFailure;
        std::function<void()> startPreview;
        // Opens the progress box without waiting; done is called by "Done", the cross and Esc. Answers what
        // closes the box.
        std::function<std::function<void()>(const OutputOption& option, std::function<void()> done)>
            openDialog;
        std::function<void(const QString& path)> reveal;
        std::function<void(const QString& reason)> showError;
        // The media the export would read that cannot be read now; the user's choice on them: true goes on.
        std::function<QStringList()> missingMedia;
        std::function<embedder::Task<bool>(QStringList missing)> confirmMissing;
        // Whether the ended export thread was stopped before its end, and the notice that says so.
        std::function<bool()> outputCancelled;
        std::function<void()> showCancelled;
    };

    explicit OutputController(Services services) : services_(std::move(services)) {}

    // The whole flow; completes when it is over. Hold the controller in a shared_ptr: the flow keeps it
    // alive.
    embedder::Task<void> exportVideo(OutputOption option);

    // An export flow runs, from its start until its export thread has ended.
    static bool isBusy();

    static constexpr std::chrono::milliseconds kPollInterval{10};

  private:
    Services services_;
    bool done_ = false;
};

}  // namespace cutloom
