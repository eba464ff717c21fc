/*
 * Gives the platform, UI and background ends of the channel hub one interface, with the role
 * deciding where messages go and whether handlers can be set. The hub is held weakly: once it is
 * gone, sends are dropped with a warning and handlers are refused.
 */
#include "embedder/messenger.h"

#include "embedder/channel_hub.h"
#include "embedder/log.h"

namespace embedder {

Messenger::Messenger(std::shared_ptr<ChannelHub> hub, Role role) : hub_(hub), role_(role) {}

// If the hub is already gone, a messenger is made all the same, and its sends end as dropped
// messages.
std::unique_ptr<Messenger> Messenger::forBackground(const BackgroundChannelToken& token) {
    return std::make_unique<Messenger>(token.hub_.lock(), Role::Background);
}

void Messenger::send(std::string channel, Bytes message, BinaryReplyCallback onReply) const {
    std::shared_ptr<ChannelHub> hub = hub_.lock();
    if (!hub) {
        logMessage(LogLevel::Warning, "channel " + channel + ": the engine is gone; the message is dropped");
        // Dropping the reply handle answers nullopt on the sender's loop.
        if (onReply && EventLoop::current())
            BinaryReply(EventLoop::current(), std::move(onReply));
        else if (onReply)
            onReply(std::nullopt);
        return;
    }
    // The platform side talks to the UI; the UI and background messengers talk to the platform.
    const ChannelSide to = role_ == Role::Platform ? ChannelSide::Ui : ChannelSide::Platform;
    hub->send(to, std::move(channel), std::move(message), std::move(onReply));
}

bool Messenger::setMessageHandler(std::string channel, BinaryMessageHandler handler) const {
    std::shared_ptr<ChannelHub> hub = hub_.lock();
    if (role_ == Role::Background || !hub) {
        logMessage(LogLevel::Warning, "channel " + channel + ": this messenger cannot take a handler");
        return false;
    }
    // A handler goes to the messenger's own side, the opposite of the one send() addresses: what
    // the Platform role sends reaches handlers set through the Ui role.
    hub->setHandler(role_ == Role::Platform ? ChannelSide::Platform : ChannelSide::Ui, std::move(channel),
                    std::move(handler));
    return true;
}

BackgroundChannelToken Messenger::backgroundToken() const {
    return BackgroundChannelToken(hub_);
}

}  // namespace embedder
