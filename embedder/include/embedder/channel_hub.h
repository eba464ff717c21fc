#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "embedder/binary_messenger_types.h"
#include "embedder/event_loop.h"
#include "embedder/export.h"

namespace embedder {

// The two ends of every named channel: the platform side (host plug-ins; handlers run on the platform thread)
// and the UI side (the App; handlers run on the GUI thread). A message sent from one side goes to the handler
// that the other side set for the channel name.
enum class ChannelSide { Platform, Ui };

// Routes binary messages between the sides. Handlers are looked up when the message is delivered, on the
// handler's loop; a missing handler answers "not implemented" (an empty reply). Messages from one sender to
// one side are delivered in sending order, since each side's loop runs its tasks in order. The engine owns
// the hub; a message still queued when it is gone is dropped and its sender hears nullopt, and so does every
// caller whose call is still unanswered when the engine ends (cancelOpenCalls).
class EMBEDDER_API ChannelHub : public std::enable_shared_from_this<ChannelHub> {
  public:
    static std::shared_ptr<ChannelHub> create(std::shared_ptr<EventLoop> platformLoop,
                                              std::shared_ptr<EventLoop> uiLoop);

    // Any thread. An empty handler removes the channel's handler.
    void setHandler(ChannelSide side, std::string channel, BinaryMessageHandler handler);
    // Any thread with an event loop when onReply is given: the reply runs on that loop. Without a loop the
    // reply callback runs at once with nullopt.
    void send(ChannelSide to, std::string channel, Bytes message, BinaryReplyCallback onReply);
    // Drops every handler (engine teardown).
    void clearHandlers();
    // Engine teardown, once no handler runs any more: every call still unanswered, wherever its reply handle
    // is kept (a host worker finishing a request holds one), answers nullopt now. The callers' loops still
    // run then, so each waiting caller hears of it, or is dropped unrun, on its own thread; an answer sent
    // later is refused (and gives back what it hands over, see ReplyHandle::Undelivered).
    void cancelOpenCalls();

  private:
    ChannelHub(std::shared_ptr<EventLoop> platformLoop, std::shared_ptr<EventLoop> uiLoop);
    std::shared_ptr<const BinaryMessageHandler> handlerFor(ChannelSide side, const std::string& channel);
    void deliver(ChannelSide side, const std::string& channel, Bytes message, BinaryReply reply);

    const std::shared_ptr<EventLoop> platformLoop_;
    const std::shared_ptr<EventLoop> uiLoop_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const BinaryMessageHandler>, std::less<>>
        platformHandlers_;  // guarded by mutex_
    std::map<std::string, std::shared_ptr<const BinaryMessageHandler>, std::less<>>
        uiHandlers_;                       // guarded by mutex_
    std::vector<BinaryReply::Weak> open_;  // guarded by mutex_: calls with a caller, pruned as they go
};

}  // namespace embedder
