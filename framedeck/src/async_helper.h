#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "blocking_queue.h"
#include "framedeck_api.h"

// One background thread that runs the tasks of one queue, oldest first, one at a time. A decoder owns one
// for its asynchronous requests and ends it with stop() before it goes away. push, clear and stop may be
// called from any thread; the tasks run on the background thread only.
class FRAMEDECK_API AsyncHelper {
  public:
    using Task = std::function<void()>;

    // Starts the background thread.
    AsyncHelper();
    // stop(), so the thread never outlives the helper.
    ~AsyncHelper();
    AsyncHelper(const AsyncHelper&) = delete;
    AsyncHelper& operator=(const AsyncHelper&) = delete;

    // Queues task behind the waiting ones; tolk::kQueueAborted (task dropped) once stopped.
    int push(const Task& task);
    // Drops every waiting task unrun; the running one completes.
    void clear();
    // Sets the stop flag, aborts the queue (waiting tasks are dropped unrun) and waits for the running task
    // to complete. Called on the background thread itself (a task whose callback ends its own decoder) it
    // cannot wait: the thread is let go and ends as soon as that task returns. Idempotent.
    void stop();
    // Whether the caller runs on this helper's background thread.
    bool on_background_thread() const;

  private:
    // Shared with the background thread so that a thread let go by stop() keeps what it still reads.
    struct State {
        std::atomic<bool> stop{false};
        tolk::BlockingQueue<Task> queue;
    };
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::thread thread_;  // joined (or let go, see stop) by stop(); touched only by the owner
};
