#include "embedder/worker_context.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace embedder {
namespace {

// One sleep() in progress: resumed once, by its timer or by "exit", whichever comes first.
using Wake = std::function<void(bool)>;

}  // namespace

// Worker thread only, like the context.
struct WorkerContext::State {
    std::shared_ptr<RunLoop> loop;
    SendPort owner;
    bool exitRequested = false;
    std::shared_ptr<const CommandHandler> handler;  // shared so that a running handler may replace itself
    std::deque<Value> pending;                      // arrived while no handler was set, or before a hand-over
    bool handOverPosted = false;
    std::vector<std::shared_ptr<Wake>> sleepers;

    // Runs the kept commands in order while a handler is set (a loop task, so never inside the body's code).
    void handOver() {
        handOverPosted = false;
        while (handler && !pending.empty()) {
            const std::shared_ptr<const CommandHandler> current = handler;
            const Value command = std::move(pending.front());
            pending.pop_front();
            (*current)(command);
        }
    }

    void postHandOver(const std::shared_ptr<State>& self) {
        if (handOverPosted || !handler || pending.empty()) return;
        handOverPosted = loop->post([self] { self->handOver(); });
    }

    static void wake(const std::shared_ptr<Wake>& sleeper, bool slept) {
        if (!*sleeper) return;  // already woken
        Wake resume = std::exchange(*sleeper, nullptr);
        resume(slept);
    }
};

WorkerContext::WorkerContext(std::shared_ptr<RunLoop> loop, SendPort owner)
    : state_(std::make_shared<State>()) {
    state_->loop = std::move(loop);
    state_->owner = std::move(owner);
}

WorkerContext::~WorkerContext() = default;

RunLoop& WorkerContext::loop() {
    return *state_->loop;
}

const SendPort& WorkerContext::owner() const {
    return state_->owner;
}

bool WorkerContext::exitRequested() const {
    return state_->exitRequested;
}

void WorkerContext::setCommandHandler(CommandHandler handler) {
    state_->handler = handler ? std::make_shared<const CommandHandler>(std::move(handler)) : nullptr;
    state_->postHandOver(state_);
}

void WorkerContext::handleCommand(const Value& command) {
    if (command.isString() && command.asString() == kExitCommand) {
        state_->exitRequested = true;
        // Each sleeper resumes from a task of its own, after this command task.
        for (std::shared_ptr<Wake>& sleeper : std::exchange(state_->sleepers, {}))
            state_->loop->post([sleeper] { State::wake(sleeper, false); });
        return;
    }
    if (state_->handler && state_->pending.empty()) {
        const std::shared_ptr<const CommandHandler> current = state_->handler;
        (*current)(command);
        return;
    }
    state_->pending.push_back(command);  // keeps the order behind commands that wait for a hand-over
    state_->postHandOver(state_);
}

void WorkerContext::wake() {
    // Each sleeper resumes from a task of its own, after the command task that asked for it.
    for (std::shared_ptr<Wake>& sleeper : std::exchange(state_->sleepers, {}))
        state_->loop->post([sleeper] { State::wake(sleeper, false); });
}

Task<bool> WorkerContext::sleep(std::chrono::milliseconds delay) {
    if (state_->exitRequested) co_return false;
    const std::shared_ptr<State> state = state_;
    const bool slept = co_await CallbackAwaiter<bool>([&state, delay](std::function<void(bool)> done) {
        auto sleeper = std::make_shared<Wake>(std::move(done));
        state->sleepers.push_back(sleeper);
        const bool timed = state->loop->postDelayed(delay, [state, sleeper] {
            std::erase(state->sleepers, sleeper);
            State::wake(sleeper, true);
        });
        if (!timed) {  // the loop has ended: nothing else would resume it
            std::erase(state->sleepers, sleeper);
            State::wake(sleeper, false);
        }
    });
    co_return slept && !state->exitRequested;
}

}  // namespace embedder
