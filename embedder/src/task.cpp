/*
 * Decides what happens to coroutine frames when a task ends or when the callback it waits for can
 * no longer come, and builds a sleep on the current event loop.
 */
#include "embedder/task.h"

#include <string>

#include "embedder/event_loop.h"
#include "embedder/log.h"

namespace embedder {
namespace detail {

std::coroutine_handle<> TaskPromiseBase::finish(std::coroutine_handle<> self) noexcept {
    if (continuation_) return continuation_;
    if (detached_) {
        if (exception_) logEscaped(exception_);
        // The frame holds this promise, so no member may be touched afterwards.
        self.destroy();
    }
    return std::noop_coroutine();
}

// Walks from the innermost frame to the outermost, marking each as released before any is
// destroyed. Only a detached outermost frame with no continuation is destroyed.
void TaskPromiseBase::releaseChain(TaskPromiseBase* bottom) noexcept {
    TaskPromiseBase* top = bottom;
    for (TaskPromiseBase* frame = bottom; frame != nullptr; frame = frame->awaitingTask_) {
        frame->released_ = true;
        top = frame;
    }
    if (top->continuation_ || !top->detached_) return;
    // Each frame's destruction drops the Task it awaits, which frees that released frame in turn.
    top->self_.destroy();
}

PendingRelease::~PendingRelease() {
    if (awaiting_ == nullptr || !armed_.load() || answered_.load()) return;
    // The chain is released only on the recorded thread.
    if (std::this_thread::get_id() != thread_) return;
    TaskPromiseBase::releaseChain(awaiting_);
}

void TaskPromiseBase::logEscaped(const std::exception_ptr& exception) noexcept {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        logMessage(LogLevel::Error,
                   std::string("uncaught exception in an asynchronous step: ") + error.what());
    } catch (...) {
        logMessage(LogLevel::Error, "uncaught exception of unknown type in an asynchronous step");
    }
}

}  // namespace detail

// Yields false at once without a current loop or when the loop refuses the task, and true after
// the delay.
Task<bool> sleepFor(std::chrono::milliseconds delay) {
    std::shared_ptr<EventLoop> loop = EventLoop::current();
    if (!loop) co_return false;
    co_return co_await CallbackAwaiter<bool>([&loop, delay](std::function<void(bool)> done) {
        if (!loop->postDelayed(delay, [done] { done(true); })) done(false);
    });
}

}  // namespace embedder
