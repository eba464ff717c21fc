/*
 * Keeps track of the event loop the calling thread is in, through a thread-local pointer that
 * CurrentScope sets and restores, and runs loop tasks so that an exception is logged instead of
 * ending the loop.
 */
#include "embedder/event_loop.h"

#include <exception>
#include <string>

#include "embedder/log.h"

namespace embedder {
namespace {

thread_local EventLoop* currentLoop = nullptr;

}  // namespace

EventLoop::~EventLoop() = default;

std::shared_ptr<EventLoop> EventLoop::current() {
    if (currentLoop == nullptr) return nullptr;
    return currentLoop->weak_from_this().lock();  // null while the loop is being destroyed
}

bool EventLoop::isCurrent() const {
    return currentLoop == this;
}

// The previous pointer is kept so that scopes can nest; they have to end in reverse order, on the
// thread that made them.
EventLoop::CurrentScope::CurrentScope(EventLoop* loop) : previous_(currentLoop) {
    currentLoop = loop;
}

EventLoop::CurrentScope::~CurrentScope() {
    currentLoop = previous_;
}

void runTaskGuarded(LoopTask& task) noexcept {
    try {
        task();
    } catch (const std::exception& error) {
        logMessage(LogLevel::Error, std::string("event loop task failed: ") + error.what());
    } catch (...) {
        logMessage(LogLevel::Error, "event loop task failed with an unknown exception");
    }
}

}  // namespace embedder
