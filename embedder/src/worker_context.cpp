#include "embedder/worker_context.h"

namespace embedder {

WorkerContext::WorkerContext(std::shared_ptr<RunLoop> loop, SendPort owner)
    : loop_(std::move(loop)), owner_(std::move(owner)) {}

Task<bool> WorkerContext::sleep(std::chrono::milliseconds delay) {
    co_await sleepFor(delay);
    co_return !exitRequested_;
}

void WorkerContext::handleCommand(const Value& command) {
    if (command.isString() && command.asString() == kExitCommand) {
        exitRequested_ = true;
        return;
    }
    if (commandHandler_) commandHandler_(command);
}

}  // namespace embedder
