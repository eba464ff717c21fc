#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

#include "embedder/task.h"
#include "embedder/value.h"
#include "render/preview_loop.h"

namespace embedder {
class WorkerThread;
}  // namespace embedder

namespace cutloom {

// The GUI thread's handle on one preview render thread (PreviewLoop on an embedder worker thread). Made,
// used and destroyed on a thread with an event loop (the GUI thread); it never blocks that thread: start
// returns after the spawn, stop resumes once the thread has ended. Destroy it after stop() has resumed; the
// destructor otherwise sends "exit" and waits for the thread's end (short: the loop's wait ends on "exit").
class PreviewThread {
  public:
    struct Options {
        PreviewLoop::Wait wait;                // empty: 30 ms sleeps on the preview thread
        std::function<void()> bindMediaCore;   // empty: NimbicCore::ensureInitialized on the preview thread
        std::optional<QByteArray> rotateIcon;  // none: the bundle's "assets/images/preview/rotate.png"
    };

    explicit PreviewThread(Options options = {});
    ~PreviewThread();
    PreviewThread(const PreviewThread&) = delete;
    PreviewThread& operator=(const PreviewThread&) = delete;

    // Reads the rotate icon's bytes and spawns the thread; answers false when it was started before. Does not
    // wait for the thread to be ready.
    bool start();
    // Sends "exit" and resumes once the thread has ended: its draw hook removed, its graphics context
    // released and "PreviewThread onExit" written to the console. Works at any time, also before the
    // thread is ready (the command waits for it) and when it was never started (resumes at once).
    embedder::Task<void> stop();
    // Pokes the thread ("realtime") for three quick redraws; nothing before the thread is ready or after it
    // ended.
    void notifyRealTimePreview() const;
    // Tells the thread that new pictures are on the scene ("frames shown"): it draws them at once. Nothing
    // before the thread is ready or after it ended.
    void notifyFramesShown() const;
    // Sends any command once the thread is ready (the thread knows "realtime" and "exit" and ignores the
    // rest); false when it was not sent.
    bool sendCommand(const embedder::Value& command) const;

    // The thread has reported itself after its spawn and has not ended.
    bool isReady() const;
    bool isRunning() const;

    struct State;

  private:
    Options options_;
    std::shared_ptr<State> state_;  // shared with the worker's callbacks on this thread's loop
    std::unique_ptr<embedder::WorkerThread> worker_;
};

}  // namespace cutloom
