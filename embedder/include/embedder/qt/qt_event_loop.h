#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "embedder/event_loop.h"
#include "embedder/export.h"

class QObject;

namespace embedder {

// The GUI thread's event loop: tasks are queued under a std::mutex and run by the Qt event loop of the thread
// that made this object (inside any running Qt loop, dialogs included). Qt is used only to wake that thread:
// one posted event per batch of tasks. Each wake-up runs the tasks that were queued when it began; tasks
// posted meanwhile wait for the next wake-up, so paint, input and timers get their turn under any load.
// Make it on the GUI thread after the QCoreApplication; shut it down (or destroy it) there, before the
// QCoreApplication goes.
class EMBEDDER_QT_API QtEventLoop final : public EventLoop {
  public:
    static std::shared_ptr<QtEventLoop> create();
    ~QtEventLoop() override;

    bool post(LoopTask task) override;
    bool postDelayed(std::chrono::milliseconds delay, LoopTask task) override;

    // GUI thread: runs the tasks queued before it began (called from the wake-up event, which keeps the loop
    // alive until it returns, even when a task drops the last other reference).
    void drain();
    // GUI thread; once (later calls and the destructor then do nothing). Ends the loop for good: tasks still
    // queued are destroyed unrun (breaking any cycle through them back to this loop), pending delayed tasks
    // are cancelled, later posts are refused, and Qt lets go of the loop. QtEmbedding calls it at teardown;
    // afterwards the object may be released on any thread.
    void shutdown();

  private:
    QtEventLoop();

    class Waker;
    struct Queued {
        std::uint64_t number;
        LoopTask task;
    };

    std::unique_ptr<CurrentScope> scope_;  // marks the GUI thread until shutdown; GUI thread
    // Lock order: mutex_, then Qt's posted-event lock (taken inside postEvent). Never held while a task runs.
    std::mutex mutex_;
    std::deque<Queued> tasks_;      // guarded by mutex_
    std::uint64_t nextNumber_ = 0;  // guarded by mutex_; numbers tasks in posting order
    bool wakePending_ = false;      // guarded by mutex_
    Waker* waker_ = nullptr;        // guarded by mutex_ (null once shut down); lives on the GUI thread
};

}  // namespace embedder
