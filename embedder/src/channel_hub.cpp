/*
 * Routes binary messages between two sides, each with its own event loop and handler table. A send
 * posts a task to the receiving side's loop, and the handler is looked up when that task runs, so
 * one set after the send but before the delivery still gets the message. One mutex guards both
 * tables and the list of open replies, and it is released before a handler runs or a reply is
 * cancelled.
 */
#include "embedder/channel_hub.h"

#include "embedder/log.h"

namespace embedder {

std::shared_ptr<ChannelHub> ChannelHub::create(std::shared_ptr<EventLoop> platformLoop,
                                               std::shared_ptr<EventLoop> uiLoop) {
    return std::shared_ptr<ChannelHub>(new ChannelHub(std::move(platformLoop), std::move(uiLoop)));
}

ChannelHub::ChannelHub(std::shared_ptr<EventLoop> platformLoop, std::shared_ptr<EventLoop> uiLoop)
    : platformLoop_(std::move(platformLoop)), uiLoop_(std::move(uiLoop)) {}

// An empty handler just removes the one the channel has now.
void ChannelHub::setHandler(ChannelSide side, std::string channel, BinaryMessageHandler handler) {
    std::shared_ptr<const BinaryMessageHandler> old;  // released outside the lock
    std::lock_guard lock(mutex_);
    auto& handlers = side == ChannelSide::Platform ? platformHandlers_ : uiHandlers_;
    auto it = handlers.find(channel);
    if (it != handlers.end()) {
        old = std::move(it->second);
        handlers.erase(it);
    }
    if (handler)
        handlers.emplace(std::move(channel),
                         std::make_shared<const BinaryMessageHandler>(std::move(handler)));
}

void ChannelHub::clearHandlers() {
    // Declared before the lock and so destroyed after it is released: destroying a handler runs
    // the destructors of what it captured, and these may call into the hub, which would deadlock
    // on a held mutex_.
    std::map<std::string, std::shared_ptr<const BinaryMessageHandler>, std::less<>> platform;
    std::map<std::string, std::shared_ptr<const BinaryMessageHandler>, std::less<>> ui;
    std::lock_guard lock(mutex_);
    platform.swap(platformHandlers_);
    ui.swap(uiHandlers_);
}

void ChannelHub::cancelOpenCalls() {
    std::vector<BinaryReply::Weak> open;
    {
        std::lock_guard lock(mutex_);
        open.swap(open_);
    }
    // Outside the lock: a cancel posts to the caller's loop.
    for (const BinaryReply::Weak& call : open)
        call.cancel();
}

// Answers shared ownership, so a handler that is replaced or removed during its own call stays
// alive until that call returns.
std::shared_ptr<const BinaryMessageHandler> ChannelHub::handlerFor(ChannelSide side,
                                                                   const std::string& channel) {
    std::lock_guard lock(mutex_);
    const auto& handlers = side == ChannelSide::Platform ? platformHandlers_ : uiHandlers_;
    auto it = handlers.find(channel);
    return it != handlers.end() ? it->second : nullptr;
}

void ChannelHub::send(ChannelSide to, std::string channel, Bytes message, BinaryReplyCallback onReply) {
    std::shared_ptr<EventLoop> callerLoop = EventLoop::current();
    if (onReply && !callerLoop) {
        logMessage(LogLevel::Error,
                   "channel " + channel + ": a reply was asked for on a thread without an event loop");
        // There is no loop to bring a reply back to, so the callback runs right here and the
        // message is not sent.
        onReply(std::nullopt);
        return;
    }
    BinaryReply reply = onReply ? BinaryReply(std::move(callerLoop), std::move(onReply)) : BinaryReply();
    if (reply.hasCaller()) {
        std::lock_guard lock(mutex_);
        // Expired calls are swept out whenever a new one is added, so the list does not grow with
        // the number of calls ever made.
        std::erase_if(open_, [](const BinaryReply::Weak& call) { return call.expired(); });
        open_.push_back(reply.weak());
    }
    const std::shared_ptr<EventLoop>& target = to == ChannelSide::Platform ? platformLoop_ : uiLoop_;
    // Sender's thread -> handler's loop (platform thread or GUI thread). A refused post drops the reply,
    // which then answers nullopt to the sender. The task refers to the hub weakly: a message still queued
    // must not keep the hub, and through it the loop holding the task, alive (the engine owns the hub).
    target->post([hub = weak_from_this(), to, channel = std::move(channel), message = std::move(message),
                  reply = std::move(reply)]() mutable {
        if (std::shared_ptr<ChannelHub> alive = hub.lock())
            alive->deliver(to, channel, std::move(message), std::move(reply));
    });
}

void ChannelHub::deliver(ChannelSide side, const std::string& channel, Bytes message, BinaryReply reply) {
    std::shared_ptr<const BinaryMessageHandler> handler = handlerFor(side, channel);
    if (!handler) {
        // No handler answers with empty bytes, which the sender can tell from nullopt, the sign
        // that no answer came at all.
        reply.send(Bytes());
        return;
    }
    (*handler)(std::move(message), std::move(reply));
}

}  // namespace embedder
