#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "embedder/event_loop.h"
#include "embedder/export.h"

namespace embedder {

// An event loop that runs on whichever thread calls run(), until quit(). Used for the platform thread, worker
// threads and Qt-free tests. One thread runs it at a time; run() may be called again after it returned, and
// tasks posted meanwhile wait.
class EMBEDDER_API RunLoop final : public EventLoop {
  public:
    static std::shared_ptr<RunLoop> create();
    ~RunLoop() override;

    bool post(LoopTask task) override;
    bool postDelayed(std::chrono::milliseconds delay, LoopTask task) override;

    // Runs tasks until quit() is called; the task that calls quit() finishes, the rest stay queued.
    void run();
    // Any thread. Ends the current or next run().
    void quit();
    // Any thread. Ends the loop for good: queued tasks are destroyed (by run(), or here when not running) and
    // later posts are refused.
    void shutdown();

  private:
    RunLoop() = default;
    using Clock = std::chrono::steady_clock;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<LoopTask> tasks_;                          // guarded by mutex_
    std::multimap<Clock::time_point, LoopTask> delayed_;  // guarded by mutex_
    bool quitRequested_ = false;                          // guarded by mutex_
    bool shutDown_ = false;                               // guarded by mutex_
    bool running_ = false;                                // guarded by mutex_
};

}  // namespace embedder
