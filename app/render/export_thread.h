#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "embedder/task.h"
#include "render/export_loop.h"
#include "render/export_progress.h"

namespace embedder {
class WorkerThread;
}  // namespace embedder

namespace cutloom {

class UiProxy;

// The GUI thread's handle on one export thread (ExportLoop on an embedder worker thread), with the
// text-raster service the thread draws its subtitles through. Made, used and destroyed on the GUI thread,
// which it never blocks: start resumes once the thread has reported itself (or has ended), stop once it has
// ended.
class OutputThread {
  public:
    using ProgressCallback = std::function<void(const OutputProgress& progress)>;

    explicit OutputThread(ProgressCallback onProgress);
    // Sends "exit" and waits for the thread's prompt end (it reads "exit" at every frame); owners await
    // stop() first.
    ~OutputThread();
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

    // Floors the width to a multiple of 4 and the height to an even number, fills in the raster port and
    // spawns the thread. Resumes once the thread has reported its command port, or has ended before that
    // (a failure in its first step), answering whether it is ready; false also when started before.
    embedder::Task<bool> start(ExportParam param);
    // Sends "exit" (read at the next frame's top) and resumes once the thread has ended: its teardown has
    // closed the file. At once when it has ended or was never started.
    embedder::Task<void> stop();

    // Started and not ended: false only once the thread has really ended, also after a failure.
    bool isRunning() const;
    // The thread's failure reason once it reported one.
    std::optional<std::string> failure() const;
    // The thread reported that it stopped before the export's end (its file discarded).
    bool cancelled() const;
    // The last record the thread sent, if any.
    std::optional<OutputProgress> lastProgress() const;

    struct State;

  private:
    std::shared_ptr<State> state_;  // shared with the worker's callbacks on the GUI loop
    std::unique_ptr<UiProxy> proxy_;
    std::unique_ptr<embedder::WorkerThread> worker_;
};

}  // namespace cutloom
