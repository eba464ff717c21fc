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
// thread with an event loop, normally the GUI thread) starts it with a body coroutine that runs on the
// worker's loop; the two talk only through ports: commands go in with post(), messages come back to onMessage
// on the owner's loop, and onExit runs there once the thread has ended. The owner never blocks on the worker,
// except in the destructor, which asks the worker to exit and joins it.
class EMBEDDER_API WorkerThread {
  public:
    using Body = std::function<Task<void>(WorkerContext& context)>;

    struct Options {
        std::string name;
        // Messages and requests from the worker, on the owner's loop.
        PortHandler onMessage;
        // Once, on the owner's loop, after the worker thread has ended (its body finished or failed).
        std::function<void()> onExit;
    };

    explicit WorkerThread(Options options);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Spawns the thread running body on its loop; answers false if it was started before. An exception
    // escaping the body is logged and ends the thread like a normal return.
    bool start(Body body);
    // Queues a command for the worker; commands sent before the body runs wait for it. False once it ended.
    bool post(Value command) const;
    void requestExit() const { post(Value(WorkerContext::kExitCommand)); }
    // Sends "exit" and resumes on the owner's loop once the thread has ended (at once if it already has).
    Task<void> stop();
    bool isRunning() const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace embedder
