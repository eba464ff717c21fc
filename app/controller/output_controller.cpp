#include "controller/output_controller.h"

#include <chrono>
#include <exception>
#include <utility>

namespace cutloom {
namespace {

// The process-wide busy holder: the controller whose export runs. GUI thread only.
const OutputController* g_busy = nullptr;

}  // namespace

bool OutputController::isBusy() {
    return g_busy != nullptr;
}

embedder::Task<void> OutputController::exportVideo(OutputOption option) {
    if (g_busy) co_return;
    const std::shared_ptr<OutputController> self = shared_from_this();
    g_busy = this;
    done_ = false;

    // Every medium the export reads is there, or the user chose to go on without it.
    const QStringList missing = services_.missingMedia ? services_.missingMedia() : QStringList();
    if (!missing.isEmpty() && services_.confirmMissing) {
        const bool goOn = co_await services_.confirmMissing(missing);
        if (!goOn) {
            g_busy = nullptr;
            co_return;
        }
    }

    // A project that cannot be written (a font family the format cannot hold) exports nothing.
    std::string text;
    std::optional<std::string> writeFailure;
    try {
        if (services_.writeProject) text = services_.writeProject();
    } catch (const std::exception& error) {
        writeFailure = error.what();
    }
    if (writeFailure) {
        if (services_.showError) services_.showError(QString::fromStdString(*writeFailure));
        g_busy = nullptr;
        co_return;
    }
    if (services_.stopPreview) co_await services_.stopPreview();

    ExportParam param = services_.baseParam ? services_.baseParam() : ExportParam{};
    param.projectText = text;
    param.outputPath = option.path.toStdString();
    param.width = option.width;
    param.height = option.height;
    param.fps = option.frameRate;
    param.bitRate = option.bitRate;  // kbit/s: the host multiplies by 1,000 once
    param.keyFrameInterval = option.keyFrameInterval;
    param.speed = option.speed;
    param.durationMs = option.duration;
    param.replaceExisting = option.replaceExisting;
    const bool ready = co_await services_.startOutput(std::move(param));

    std::function<void()> closeDialog;
    if (services_.openDialog) closeDialog = services_.openDialog(option, [this] { done_ = true; });
    // A failed export thread ends the wait as "Done" would: its box must not sit at a frozen progress.
    std::optional<std::string> failure = services_.outputFailure ? services_.outputFailure() : std::nullopt;
    while (ready && !done_ && !failure) {
        const bool slept = co_await embedder::sleepFor(kPollInterval);
        static_cast<void>(slept);
        if (services_.outputFailure) failure = services_.outputFailure();
    }

    if (services_.stopOutput) co_await services_.stopOutput();
    // The thread has ended: its last word on failure is in.
    if (services_.outputFailure) failure = services_.outputFailure();
    if (!ready && !failure) failure = "the export thread ended before it started";
    if (services_.startPreview) services_.startPreview();
    if (closeDialog) closeDialog();
    const bool cancelled = !failure && services_.outputCancelled && services_.outputCancelled();
    if (failure) {
        if (services_.showError) services_.showError(QString::fromStdString(*failure));
    } else if (cancelled) {
        if (services_.showCancelled) services_.showCancelled();
    } else if (services_.reveal) {
        services_.reveal(option.path);
    }
    g_busy = nullptr;
}

}  // namespace cutloom
