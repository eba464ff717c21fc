#include "embedder/message_port.h"

#include "embedder/log.h"

namespace embedder {

struct MessagePort::State {
    std::shared_ptr<EventLoop> loop;
    std::atomic<bool> closed{false};
    PortHandler handler;  // touched on the port's loop thread only (after construction)
};

MessagePort::MessagePort(PortHandler handler) : MessagePort(EventLoop::current(), std::move(handler)) {}

MessagePort::MessagePort(std::shared_ptr<EventLoop> loop, PortHandler handler)
    : state_(std::make_shared<State>()) {
    if (!loop) {
        logMessage(LogLevel::Error,
                   "a message port was made on a thread without an event loop; it stays closed");
        state_->closed = true;
    }
    state_->loop = std::move(loop);
    state_->handler = std::move(handler);
}

MessagePort::~MessagePort() {
    close();
}

SendPort MessagePort::sendPort() const {
    return SendPort(state_);
}

void MessagePort::setHandler(PortHandler handler) {
    state_->handler = std::move(handler);
}

void MessagePort::close() {
    state_->closed = true;
}

bool SendPort::deliver(Value message, MessageReply reply) const {
    if (!state_ || state_->closed) return false;
    // Sending thread -> the port's loop: the value is moved into the task, nothing else is shared.
    return state_->loop->post(
        [state = state_, message = std::move(message), reply = std::move(reply)]() mutable {
            if (state->closed || !state->handler)
                return;  // an unhandled request answers nullopt when dropped
            state->handler(std::move(message), std::move(reply));
        });
}

bool SendPort::post(Value message) const {
    return deliver(std::move(message), MessageReply());
}

void SendPort::request(Value message, std::function<void(std::optional<Value>)> onReply) const {
    std::shared_ptr<EventLoop> caller = EventLoop::current();
    if (!caller) {
        logMessage(LogLevel::Error, "a port request was made on a thread without an event loop");
        onReply(std::nullopt);
        return;
    }
    deliver(std::move(message), MessageReply(std::move(caller), std::move(onReply)));
}

Task<std::optional<Value>> SendPort::request(Value message) const {
    co_return co_await CallbackAwaiter<std::optional<Value>>(
        [this, &message](std::function<void(std::optional<Value>)> done) {
            request(std::move(message), std::move(done));
        });
}

}  // namespace embedder
