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
// back to the owner. Lives on the worker thread and is used only there (every member below is for the
// worker thread).
class EMBEDDER_API WorkerContext {
  public:
    // The command that ends a worker: it sets exitRequested() and ends every sleep() at once; the body
    // decides when to return.
    static constexpr const char* kExitCommand = "exit";

    using CommandHandler = std::function<void(const Value& command)>;

    WorkerContext(std::shared_ptr<RunLoop> loop, SendPort owner);
    ~WorkerContext();
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

    RunLoop& loop();
    // Send side of the owner's inbox: posts and requests reach the owner's message handler on its loop. Once
    // the owner's handle is destroyed, posts are refused and requests answer nullopt.
    const SendPort& owner() const;
    bool exitRequested() const;

    // Commands other than "exit" go to the handler in arrival order, on the worker's loop while the body
    // awaits something. Commands that arrive while no handler is set are kept, in order, and handed to the
    // next handler set (on a later turn of the loop, never inside this call), so the commands an owner sends
    // before the body has set its handler, even before start(), are never lost. A handler may ignore
    // commands it does not know; it may replace or remove itself.
    void setCommandHandler(CommandHandler handler);

    // Waits on the worker's loop (commands are handled meanwhile). Answers true after the full delay, and
    // false at once when exit is requested during the wait or was requested before, or when wake() ends it;
    // commands never end the wait early by themselves.
    Task<bool> sleep(std::chrono::milliseconds delay);
    // Ends the sleep() in progress early (it answers false): for a command handler whose command the body
    // should act on now. Nothing when no sleep is in progress.
    void wake();

    // Called by the worker's command port, on the worker thread.
    void handleCommand(const Value& command);

    struct State;

  private:
    std::shared_ptr<State> state_;  // shared with the tasks this context posts to its loop
};

}  // namespace embedder
