#pragma once

#include <functional>
#include <memory>
#include <string>

#include "embedder/event_loop.h"
#include "embedder/export.h"
#include "embedder/message_port.h"
#include "embedder/task.h"
#include "embedder/value.h"
#include "embedder/worker_context.h"

namespace embedder {

// The owner's handle on a worker thread with its own loop (the preview and export threads). The owner (a
// thread with an event loop, normally the GUI thread) makes the handle, starts it with a body coroutine that
// runs on the worker's loop, and uses and destroys it on that thread only. The two sides talk only through
// ports: commands go in with post(), messages and requests come back to onMessage on the owner's loop.
//
// Ending: "exit" (requestExit, stop, or the destructor) sets the context's exitRequested() and ends its
// sleep() at once; the body returns when it sees it. The thread has ended once the body has returned, the
// worker's loop has dropped its remaining tasks and the thread's thread-local objects are destroyed. That
// end is joined by a helper thread, never on the owner's loop; only then does the end notice reach the
// owner's loop, where it wakes every stop() awaiting it and then runs onExit.
//
// Lifetime: no worker outlives its handle. The destructor sends "exit", answers nullopt to every request of
// the worker that the owner has not answered, and waits until the thread has ended. Owners on the GUI
// thread therefore co_await stop() first (the destructor then waits for nothing), or destroy the handle only
// where the body ends promptly on "exit" (a body that waits in sleep() and checks exitRequested() between
// steps does). The body may use what the owner gave it until the handle is destroyed; it never touches the
// owner's objects otherwise (the threads share no model objects). Every handle is destroyed before main
// returns (the App's in its shutdown entry); runningThreads() is 0 then.
class EMBEDDER_API WorkerThread {
  public:
    using Body = std::function<Task<void>(WorkerContext& context)>;

    struct Options {
        std::string name;
        // Messages and requests from the worker, on the owner's loop.
        PortHandler onMessage;
        // Once, on the owner's loop, after the thread has ended (its body finished or failed) and after the
        // stop() waiters were woken; not after the handle was destroyed. It may destroy the handle.
        std::function<void()> onExit;
    };

    // On the owner's thread, which must have an event loop (without one, start() refuses).
    explicit WorkerThread(Options options);
    // Sends "exit" and waits for the thread's end (see above).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Spawns the thread running body on its loop; answers false if it was started before. An exception
    // escaping the body is logged and ends the thread like a normal return.
    bool start(Body body);
    // Queues a command for the worker. Commands sent before the body runs (even before start()) wait for the
    // body's command handler, in order. False once the thread has ended.
    bool post(Value command) const;
    void requestExit() const { post(Value(WorkerContext::kExitCommand)); }
    // Sends "exit" and resumes on the owner's loop once the thread has ended (at once if it has already, or
    // was never started). The waiter is woken even when the handle is destroyed meanwhile (by onExit or by
    // anyone else); a member coroutine awaiting it checks its own lifetime afterwards (embedder/lifetime.h).
    Task<void> stop();
    bool isRunning() const;

    // Worker threads of the whole process that were started and have not ended yet: zero once every handle
    // is destroyed. For teardown checks (the host checks it before main returns).
    static int runningThreads();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace embedder
