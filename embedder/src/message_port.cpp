#include "embedder/message_port.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "embedder/log.h"

namespace embedder {

struct MessagePort::State {
    std::shared_ptr<EventLoop> loop;
    std::atomic<bool> closed{false};  // set under mutex; read without it where a stale answer is harmless
    PortHandler handler;              // touched on the port's loop thread only (after construction)
    // Requests accepted and possibly unanswered: close() answers them. A sender checks `closed` and adds its
    // request under one lock, so close() sees every request accepted before it.
    std::mutex mutex;
    std::vector<MessageReply::Weak> open;  // guarded by mutex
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
    std::vector<MessageReply::Weak> open;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        open.swap(state_->open);
    }
    for (const MessageReply::Weak& request : open)
        request.cancel();
}

bool SendPort::deliver(Value message, MessageReply reply) const {
    if (!state_) return false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        if (reply.hasCaller()) {
            std::erase_if(state_->open, [](const MessageReply::Weak& request) { return request.expired(); });
            state_->open.push_back(reply.weak());
        }
    }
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
