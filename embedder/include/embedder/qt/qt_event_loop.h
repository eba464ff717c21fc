#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "embedder/event_loop.h"
#include "embedder/export.h"

class QObject;

namespace embedder {

// The GUI thread's event loop: tasks are queued under a std::mutex and run by the Qt event loop of the thread
// that made this object (inside any running Qt loop, dialogs included). Qt is used only to wake that thread:
// one posted event per batch of tasks. Make it on the GUI thread after the QCoreApplication; destroy it
// there.
class EMBEDDER_QT_API QtEventLoop final : public EventLoop {
  public:
    static std::shared_ptr<QtEventLoop> create();
    ~QtEventLoop() override;

    bool post(LoopTask task) override;
    bool postDelayed(std::chrono::milliseconds delay, LoopTask task) override;

    // GUI thread: runs the queued tasks (called from the wake-up event).
    void drain();

  private:
    QtEventLoop();

    class Waker;
    std::unique_ptr<CurrentScope> scope_;  // marks the GUI thread while this loop exists
    // Lock order: mutex_, then Qt's posted-event lock (taken inside postEvent). Never held while a task runs.
    std::mutex mutex_;
    std::deque<LoopTask> tasks_;  // guarded by mutex_
    bool wakePending_ = false;    // guarded by mutex_
    QObject* waker_ = nullptr;    // guarded by mutex_ (null once closed); lives on the GUI thread
};

}  // namespace embedder
