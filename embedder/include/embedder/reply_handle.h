#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "embedder/event_loop.h"

namespace embedder {

// The way back to one caller: a copyable handle that any thread may hold. The first send() wins and posts the
// value to the caller's loop, where the caller's callback runs; later sends answer false. When the last copy
// is dropped without a send, the callback gets nullopt instead, so the caller always hears exactly once
// (unless its own loop has ended, in which case nothing runs at all).
template <typename T>
class ReplyHandle {
  public:
    using Callback = std::function<void(std::optional<T>)>;

    // A handle nobody listens to; send() still answers true once.
    ReplyHandle() : state_(std::make_shared<State>(nullptr, nullptr)) {}
    ReplyHandle(std::shared_ptr<EventLoop> callerLoop, Callback callback)
        : state_(std::make_shared<State>(std::move(callerLoop), std::move(callback))) {}

    bool send(T value) const { return state_->deliver(std::move(value)); }
    bool sent() const { return state_->sent.load(); }

  private:
    struct State {
        State(std::shared_ptr<EventLoop> callerLoop, Callback callback)
            : loop(std::move(callerLoop)), callback(std::move(callback)) {}
        ~State() {
            if (!claim() || !loop || !callback) return;
            loop->post([callback = std::move(callback)] { callback(std::nullopt); });
        }

        bool claim() { return !sent.exchange(true); }
        bool deliver(T value) {
            if (!claim()) return false;
            if (!loop || !callback) return true;
            // Producing thread -> caller's loop: the callback and the value travel together in the task.
            loop->post([callback = std::move(callback), value = std::move(value)]() mutable {
                callback(std::optional<T>(std::move(value)));
            });
            return true;
        }

        std::atomic<bool> sent{false};
        std::shared_ptr<EventLoop> loop;  // written once, before sharing
        Callback callback;                // moved out by the one winning claim()
    };

    std::shared_ptr<State> state_;
};

}  // namespace embedder
