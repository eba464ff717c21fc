#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "embedder/export.h"

namespace embedder {

using LoopTask = std::function<void()>;

// A queue of tasks run one after another, in posting order, on the loop's own thread. post may be called from
// any thread; a task posted to a loop that has ended is destroyed on the posting thread without running.
// Loops are shared objects so that a late reply can still find out that its loop is gone.
class EMBEDDER_API EventLoop : public std::enable_shared_from_this<EventLoop> {
  public:
    virtual ~EventLoop();

    // Answers false when the loop has ended; the task is then dropped.
    virtual bool post(LoopTask task) = 0;
    // Runs the task on the loop after at least the delay; ordering among delayed tasks follows their due
    // time.
    virtual bool postDelayed(std::chrono::milliseconds delay, LoopTask task) = 0;

    // The loop that runs tasks on the calling thread, or null on a thread without one.
    static std::shared_ptr<EventLoop> current();
    bool isCurrent() const;

  protected:
    // Loop implementations mark the thread that runs them (the previous mark is restored by the guard).
    class CurrentScope {
      public:
        explicit CurrentScope(EventLoop* loop);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

      private:
        EventLoop* previous_;
    };
};

// Runs a task and logs what it throws, so that one failing task never ends a loop.
EMBEDDER_API void runTaskGuarded(LoopTask& task) noexcept;

}  // namespace embedder
