#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "embedder/export.h"
#include "embedder/message_port.h"
#include "embedder/run_loop.h"
#include "embedder/task.h"
#include "embedder/value.h"

namespace embedder {

// What a worker thread's body sees of its thread: its own loop, the commands its owner sends, and the way
// back to the owner. Lives on the worker thread and is used only there.
class EMBEDDER_API WorkerContext {
  public:
    // The command that ends a worker: it sets exitRequested(); the body decides when to stop.
    static constexpr const char* kExitCommand = "exit";

    WorkerContext(std::shared_ptr<RunLoop> loop, SendPort owner);
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

    RunLoop& loop() { return *loop_; }
    // Send side of the owner's inbox: posts and requests reach the owner's message handler on its loop.
    const SendPort& owner() const { return owner_; }
    bool exitRequested() const { return exitRequested_; }
    // Commands other than "exit", in arrival order, while the body awaits something. Unhandled ones are
    // ignored.
    void setCommandHandler(std::function<void(const Value& command)> handler) {
        commandHandler_ = std::move(handler);
    }

    // Waits on the worker's loop (commands are handled meanwhile); answers false when exit was requested.
    Task<bool> sleep(std::chrono::milliseconds delay);

    // Called by the worker's command port, on the worker thread.
    void handleCommand(const Value& command);

  private:
    std::shared_ptr<RunLoop> loop_;
    SendPort owner_;
    bool exitRequested_ = false;
    std::function<void(const Value&)> commandHandler_;
};

}  // namespace embedder
