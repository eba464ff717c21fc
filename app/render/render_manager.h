#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drawable/thread_role.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "render/export_loop.h"
#include "render/export_progress.h"
#include "render/preview_thread.h"

namespace cutloom {

class OutputThread;

// The UI's handle on the render threads, one per thread (every thread has its own, like every per-thread
// static of the UI code); only the GUI thread's instance holds threads: the preview render thread, the export
// thread and the export's newest progress record. Its members run on the owning thread and never wait for a
// render thread.
class RenderManager {
  public:
    // The calling thread's instance, made on first use.
    static RenderManager& instance();

    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;
    ~RenderManager();

    // False until UI start-up marks its own thread (the GUI thread); the preview and export threads'
    // instances stay unmarked. The mark is the model's per-thread flag (drawable/thread_role.h), which text
    // slices read to decide whether they may rasterise text themselves.
    bool isUiThread() const { return cutloom::isUiThread(); }
    void markUiThread() { cutloom::markUiThread(); }

    // Starts a new preview thread and holds it; returns after the spawn. Callers stop the held one first; a
    // handle still held is stopped in the background (never two threads drawing) and dropped once it ended.
    // The options are the editor's own unless a test gives others (its wait, its binding of the media core).
    void startPreview(PreviewThread::Options options = {});
    // When a preview thread is held: stops it, resuming once it has ended, then drops it (unless a newer one
    // was started meanwhile). Resumes at once when none is held.
    embedder::Task<void> stopPreview();
    // Pokes the held preview thread ("realtime"); nothing without one or before it is ready. From every
    // playback clock tick, recording progress tick and pointer activity over a preview.
    void notifyRealTimePreview() const;
    // Tells the held preview thread that new pictures are on the scene, to be drawn at once; nothing without
    // one or before it is ready. From every project refresh that put pictures on the scene.
    void notifyFramesShown() const;
    bool hasPreview() const { return preview_ != nullptr; }
    // For the App's shutdown entry, where nothing can be awaited: drops every preview thread this manager
    // has, the held one and those still being stopped (replaced, or with a stopPreview() in flight); each
    // handle sends "exit" and waits for its thread's prompt end (its wait ends on "exit"), so no preview
    // thread runs once this returns. Stops in flight still resume, and touch no dropped handle.
    void shutdownPreview();

    // Replaces the newest progress by a placeholder (pts 0, the export's frame rate, not running), makes an
    // export thread whose records become the newest progress, holds it and resumes once the thread has
    // reported itself; answers false when it ended first (its failure is then outputFailure()). The preview
    // thread is stopped by the caller first.
    embedder::Task<bool> startOutput(ExportParam param);
    // When an export thread is held: drops the handle at once (isOutputRunning() is false from here), sends
    // "exit" and resumes once the thread has ended, after its teardown finished the file. At once otherwise.
    embedder::Task<void> stopOutput();
    bool isOutputRunning() const;
    // An export thread is held or still ending after stopOutput(): the window must not close then.
    bool isOutputBusy() const { return output_ != nullptr || stoppingOutput_ != nullptr; }
    const OutputProgress& outputProgress() const { return outputProgress_; }
    // The failure the held (or last stopped) export thread reported, if any.
    std::optional<std::string> outputFailure() const;
    // Whether the held (or last stopped) export thread reported a cancel: stopped before its end.
    bool outputCancelled() const;
    // For the App's shutdown entry: drops the export thread handles (each sends "exit" and waits for its
    // thread's prompt end).
    void shutdownOutput();

  private:
    RenderManager() = default;
    void stopInBackground(std::uint64_t number, std::unique_ptr<PreviewThread> preview);
    embedder::Task<void> awaitBackgroundStop(std::uint64_t number, embedder::Task<void> stop);

    // The manager alone owns its handles (a coroutine frame never does), so shutdownPreview() and the
    // destructor end every thread even while a stop waits for a loop turn that may never come.
    std::unique_ptr<PreviewThread> preview_;
    std::uint64_t previewNumber_ = 0;  // counts startPreview(): the number of the start preview_ came from
    // Replaced handles by the number of their start, until their thread has ended.
    std::vector<std::pair<std::uint64_t, std::unique_ptr<PreviewThread>>> stopping_;
    std::unique_ptr<OutputThread> output_;
    std::unique_ptr<OutputThread> stoppingOutput_;  // dropped by stopOutput(), kept until its thread ended
    std::optional<std::string> lastOutputFailure_;
    bool lastOutputCancelled_ = false;
    OutputProgress outputProgress_;
    embedder::Lifetime lifetime_;  // checked by the stops after their wait
};

}  // namespace cutloom
