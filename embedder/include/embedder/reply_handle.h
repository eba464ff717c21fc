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
// is dropped without a send, or cancel() comes first, the callback gets nullopt instead, so the caller always
// hears exactly once (unless its own loop has ended, in which case nothing runs at all).
template <typename T>
class ReplyHandle {
    struct State;

  public:
    using Callback = std::function<void(std::optional<T>)>;

    // Refers to a handle without keeping it open; the receiver of requests keeps one per request it holds,
    // to answer them all when it closes. Any thread.
    class Weak {
      public:
        Weak() = default;
        // Answers nullopt now unless an answer was given; false when there was nothing left to cancel.
        bool cancel() const {
            std::shared_ptr<State> state = state_.lock();
            return state && state->cancel();
        }
        bool expired() const { return state_.expired(); }

      private:
        friend class ReplyHandle;
        explicit Weak(std::weak_ptr<State> state) : state_(std::move(state)) {}
        std::weak_ptr<State> state_;
    };

    // A handle nobody listens to; send() still answers true once.
    ReplyHandle() : state_(std::make_shared<State>(nullptr, nullptr)) {}
    ReplyHandle(std::shared_ptr<EventLoop> callerLoop, Callback callback)
        : state_(std::make_shared<State>(std::move(callerLoop), std::move(callback))) {}

    bool send(T value) const { return state_->deliver(std::move(value)); }
    // Answers nullopt now, as if every copy had been dropped; false when an answer was already given.
    bool cancel() const { return state_->cancel(); }
    bool sent() const { return state_->sent.load(); }
    // True when a caller listens (the handle was made with the caller's loop).
    bool hasCaller() const { return state_->loop != nullptr; }
    Weak weak() const { return Weak(state_); }

  private:
    struct State {
        State(std::shared_ptr<EventLoop> callerLoop, Callback callback)
            : loop(std::move(callerLoop)), callback(std::move(callback)) {}
        ~State() { cancel(); }

        bool claim() { return !sent.exchange(true); }
        bool cancel() {
            if (!claim()) return false;
            if (!loop || !callback) return true;
            // Cancelling thread -> caller's loop.
            loop->post([callback = std::move(callback)] { callback(std::nullopt); });
            return true;
        }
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
