#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "embedder/event_loop.h"
#include "embedder/export.h"
#include "embedder/reply_handle.h"
#include "embedder/task.h"
#include "embedder/value.h"

namespace embedder {

// The answer path of a request sent to a port; plain posts carry a handle nobody listens to.
using MessageReply = ReplyHandle<Value>;
using PortHandler = std::function<void(Value message, MessageReply reply)>;

class SendPort;

// The receiving end of a message port: messages sent to it run its handler on the loop it was made on, in
// sending order. Messages are values, copied across: the threads share no objects through a port. Closing (or
// destroying, on the port's own thread) stops delivery; later sends are refused, and every request the port
// received and nobody answered yet answers nullopt at once (also when its reply handle is still held, e.g.
// by the handler that is closing the port), so a sender never waits for a closed port.
class EMBEDDER_API MessagePort {
  public:
    // Made on a thread with an event loop, or on another thread for a given loop.
    explicit MessagePort(PortHandler handler);
    MessagePort(std::shared_ptr<EventLoop> loop, PortHandler handler);
    ~MessagePort();
    MessagePort(const MessagePort&) = delete;
    MessagePort& operator=(const MessagePort&) = delete;

    SendPort sendPort() const;
    // On the port's loop thread.
    void setHandler(PortHandler handler);
    void close();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// The sending end: copyable, usable from any thread.
class EMBEDDER_API SendPort {
  public:
    SendPort() = default;

    // Answers false when the port is closed (or this handle is empty).
    bool post(Value message) const;
    // Sends a request; onReply runs on the calling thread's loop with the answer, or nullopt when the
    // receiver dropped the request or the port is closed.
    void request(Value message, std::function<void(std::optional<Value>)> onReply) const;
    // The same as an awaitable step; this handle may be destroyed while the request is in flight.
    Task<std::optional<Value>> request(Value message) const;

  private:
    friend class MessagePort;
    explicit SendPort(std::shared_ptr<MessagePort::State> state) : state_(std::move(state)) {}
    bool deliver(Value message, MessageReply reply) const;

    std::shared_ptr<MessagePort::State> state_;
};

}  // namespace embedder
