#include "embeded_plugin/host_handle.h"

#include <exception>
#include <string>
#include <utility>

#include "embedder/log.h"
#include "embedder/value.h"
#include "embeded_plugin/embeded_platform.h"

namespace cutloom {

HostHandle::HostHandle(std::int64_t handle, HostCloseMethod close)
    : state_(std::make_shared<State>(State{handle, close})) {}

HostHandle::~HostHandle() {
    closeWithoutWaiting();
}

HostHandle& HostHandle::operator=(HostHandle&& other) noexcept {
    if (this != &other) {
        closeWithoutWaiting();
        state_ = std::move(other.state_);
    }
    return *this;
}

void HostHandle::closeWithoutWaiting() noexcept {
    if (!state_ || state_->detached) return;
    state_->detached = true;
    // Every wrapper is attached, also with handle 0 (the recorder's host answers 0 and still counts it).
    EmbededMethodChannel* client = EmbededPlatform::current();
    if (client == nullptr) return;  // the thread's client is gone (shutdown): nothing can be sent
    try {
        client->post(state_->close.name, state_->close.argument != nullptr
                                             ? state_->close.argument(state_->handle)
                                             : embedder::Value(state_->handle));
    } catch (const std::exception& error) {
        embedder::logMessage(embedder::LogLevel::Warning,
                             "closing host object " + std::to_string(state_->handle) + ": " + error.what());
    }
}

embedder::Task<void> HostHandle::closeThenClear() {
    const HostCloseMethod method = state_ ? state_->close : HostCloseMethod{};
    return closeThenClear(method);
}

embedder::Task<void> HostHandle::closeThenClear(HostCloseMethod method) {
    // Everything of the wrapper is read before the first await; afterwards only the shared state is used.
    const std::shared_ptr<State> state = state_;
    if (!state) co_return;
    state->detached = true;
    if (state->handle == 0 || state->closing) co_return;
    state->closing = true;
    // The handle is 0 after the answer, also after an error answer: the object is closed or unreachable.
    struct ClearWhenDone {
        State& state;
        ~ClearWhenDone() {
            state.handle = 0;
            state.closing = false;
        }
    } clear{*state};
    co_await (EmbededPlatform::instance().*method.call)(state->handle);
}

embedder::Task<void> HostHandle::clearThenClose() {
    const std::shared_ptr<State> state = state_;
    if (!state) co_return;
    state->detached = true;
    const std::int64_t handle = std::exchange(state->handle, 0);
    if (handle == 0) co_return;
    co_await (EmbededPlatform::instance().*state->close.call)(handle);
}

}  // namespace cutloom
