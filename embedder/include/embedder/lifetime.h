#pragma once

#include <memory>
#include <utility>

namespace embedder {

class LifetimeToken;

// The project's one answer to "a member coroutine (or a queued callback) resumes after its object is gone".
// An object whose member coroutines await (channel calls, port requests, sleeps, worker stops) or whose
// callbacks may run after it was destroyed keeps a Lifetime as a member. The coroutine takes a token before
// its first co_await and checks it after each one, before it touches a member:
//
//     Task<void> Panel::refresh() {
//         const LifetimeToken alive = lifetime_.token();
//         MethodResponse answer = co_await channel_.call("probe", path_);
//         if (!alive) co_return;  // the panel was destroyed while the call was in flight
//         label_->setText(...);
//     }
//
// Nothing is cancelled: the awaited step still ends and the coroutine still resumes (its frame is freed);
// it only must not touch the object. Destruction and every check happen on the object's own thread (the GUI
// thread for widgets and models), so a check cannot race with the destructor. The token does not keep the
// object alive.
class Lifetime {
  public:
    Lifetime() : alive_(std::make_shared<char>('\0')) {}
    // Copies and moves give the new object a life of its own: tokens follow the object they were taken from.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    LifetimeToken token() const;
    // Wraps a callback so that it runs only while the object lives (for invokeMethod replies, posted tasks
    // and timers that capture `this`). The wrapper's result is discarded; call it on the object's thread.
    template <typename F>
    auto guard(F callback) const;

  private:
    std::shared_ptr<char> alive_;  // only its expiry matters
};

class LifetimeToken {
  public:
    LifetimeToken() = default;  // refers to nothing: never alive

    bool alive() const { return !watched_.expired(); }
    explicit operator bool() const { return alive(); }

  private:
    friend class Lifetime;
    explicit LifetimeToken(std::weak_ptr<char> watched) : watched_(std::move(watched)) {}

    std::weak_ptr<char> watched_;
};

inline LifetimeToken Lifetime::token() const {
    return LifetimeToken(alive_);
}

template <typename F>
auto Lifetime::guard(F callback) const {
    return [alive = token(), callback = std::move(callback)](auto&&... arguments) mutable {
        if (alive) callback(std::forward<decltype(arguments)>(arguments)...);
    };
}

}  // namespace embedder
