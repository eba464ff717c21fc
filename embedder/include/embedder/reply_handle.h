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
    // Gives back what a sent value owns (references handed to the caller) when the value never reaches the
    // caller's callback: the answer was claimed before (a cancel when the receiver closed), nobody listens,
    // or the caller's loop refused the value or dropped it unrun. Runs once, on the thread that finds that
    // out (the sender's, or the caller's as its loop ends).
    using Undelivered = std::function<void()>;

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

    bool send(T value, Undelivered undelivered = {}) const {
        return state_->deliver(std::move(value), std::move(undelivered));
    }
    // Answers nullopt now, as if every copy had been dropped; false when an answer was already given.
    bool cancel() const { return state_->cancel(); }
    bool sent() const { return state_->sent.load(); }
    // True when the answer was a cancel (or the drop of every copy), not a send.
    bool canceled() const { return state_->canceled.load(); }
    // True when a caller listens (the handle was made with the caller's loop).
    bool hasCaller() const { return state_->loop != nullptr; }
    Weak weak() const { return Weak(state_); }

  private:
    // Runs its Undelivered when its last copy goes before the value was handed to the callback.
    class UndeliveredGuard {
      public:
        explicit UndeliveredGuard(Undelivered undelivered) : undelivered_(std::move(undelivered)) {}
        ~UndeliveredGuard() {
            if (undelivered_) undelivered_();
        }
        UndeliveredGuard(const UndeliveredGuard&) = delete;
        UndeliveredGuard& operator=(const UndeliveredGuard&) = delete;
        // The caller's loop, as the task runs: the callback owns the value from here on.
        void handedOver() { undelivered_ = nullptr; }

      private:
        Undelivered undelivered_;
    };

    struct State {
        State(std::shared_ptr<EventLoop> callerLoop, Callback callback)
            : loop(std::move(callerLoop)), callback(std::move(callback)) {}
        ~State() { cancel(); }

        bool claim() { return !sent.exchange(true); }
        bool cancel() {
            if (!claim()) return false;
            canceled.store(true);
            if (!loop || !callback) return true;
            // Cancelling thread -> caller's loop.
            loop->post([callback = std::move(callback)] { callback(std::nullopt); });
            return true;
        }
        bool deliver(T value, Undelivered undelivered) {
            if (!claim()) {
                if (undelivered) undelivered();
                return false;
            }
            if (!loop || !callback) {
                if (undelivered) undelivered();
                return true;
            }
            // Producing thread -> caller's loop: the callback and the value travel together in the task; the
            // guard gives the value's references back when the task is refused or dropped unrun.
            std::shared_ptr<UndeliveredGuard> guard;
            if (undelivered) guard = std::make_shared<UndeliveredGuard>(std::move(undelivered));
            loop->post([callback = std::move(callback), value = std::move(value), guard]() mutable {
                if (guard) guard->handedOver();
                callback(std::optional<T>(std::move(value)));
            });
            return true;
        }

        std::atomic<bool> sent{false};
        std::atomic<bool> canceled{false};
        std::shared_ptr<EventLoop> loop;  // written once, before sharing
        Callback callback;                // moved out by the one winning claim()
    };

    std::shared_ptr<State> state_;
};

}  // namespace embedder
