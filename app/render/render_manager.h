#pragma once

#include <memory>

#include "drawable/thread_role.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"

namespace cutloom {

class PreviewThread;

// The UI's handle on the render threads, one per thread (every thread has its own, like every per-thread
// static of the UI code); only the GUI thread's instance holds threads. It keeps the preview render thread
// here; the export thread, its progress and startOutput / stopOutput / isOutputRunning join it with the
// export loop. Its members run on the owning thread and never wait for a render thread.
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
    void startPreview();
    // When a preview thread is held: stops it, resuming once it has ended, then drops it (unless a newer one
    // was started meanwhile). Resumes at once when none is held.
    embedder::Task<void> stopPreview();
    // Pokes the held preview thread ("realtime"); nothing without one or before it is ready. From every
    // playback clock tick, recording progress tick and pointer activity over a preview.
    void notifyRealTimePreview() const;
    bool hasPreview() const { return preview_ != nullptr; }
    // For the App's shutdown entry, where nothing can be awaited: drops the held preview thread, whose
    // handle sends "exit" and waits for the thread's prompt end (its wait ends on "exit").
    void shutdownPreview() { preview_.reset(); }

  private:
    RenderManager() = default;

    std::shared_ptr<PreviewThread> preview_;  // shared with a stopPreview() in flight
    embedder::Lifetime lifetime_;             // checked by stopPreview() after its wait
};

}  // namespace cutloom
