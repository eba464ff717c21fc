#pragma once

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "embedder/export.h"

namespace embedder {

template <typename T>
class Task;

namespace detail {

// State shared by every Task promise. A Task starts running at once (like an async function) and lives on one
// thread: it is awaited on the thread that runs it, and every await inside it resumes on that thread's loop.
class EMBEDDER_API TaskPromiseBase {
  public:
    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            return handle.promise().finish(handle);
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception_ = std::current_exception(); }

    // A finished coroutine hands control to its awaiter; a detached one frees itself, logging an exception
    // that nobody will see otherwise (the coroutine's top).
    std::coroutine_handle<> finish(std::coroutine_handle<> self) noexcept;
    static void logEscaped(const std::exception_ptr& exception) noexcept;
    // The answer this frame awaits will never come: it and every Task frame awaiting it up the chain are
    // marked released, and the chain is freed now when its top is detached, or else when the Task holding
    // the top is dropped. A chain whose top is awaited by another kind of coroutine stays as it is.
    static void releaseChain(TaskPromiseBase* bottom) noexcept;

    std::coroutine_handle<> self_;
    std::coroutine_handle<> continuation_;
    TaskPromiseBase* awaitingTask_ = nullptr;  // the continuation's promise when it is a Task frame
    std::exception_ptr exception_;
    bool detached_ = false;
    bool released_ = false;
};

// Frees a suspended Task chain whose completion callback was dropped unanswered (its loop ended, or whoever
// held the callback went away), on the thread the frame awaits on; dropped on another thread it leaves the
// chain alone, since its locals belong to the awaiting thread.
class EMBEDDER_API PendingRelease {
  public:
    explicit PendingRelease(TaskPromiseBase* awaiting)
        : awaiting_(awaiting), thread_(std::this_thread::get_id()) {}
    ~PendingRelease();
    PendingRelease(const PendingRelease&) = delete;
    PendingRelease& operator=(const PendingRelease&) = delete;

    void arm() { armed_.store(true); }
    void answered() { answered_.store(true); }

  private:
    TaskPromiseBase* awaiting_;
    std::thread::id thread_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> answered_{false};
};

template <typename T>
class TaskPromise : public TaskPromiseBase {
  public:
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    T take() {
        if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
        return std::move(*value_);
    }

  private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
  public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() {
        if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
    }
};

}  // namespace detail

// The result of an asynchronous step. co_await on it suspends the awaiting coroutine until the step ends; the
// value (or the exception the step threw) arrives on the awaiting thread. Dropping a Task does not cancel the
// step: it runs on and frees itself, and an exception escaping it is logged there.
template <typename T = void>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::TaskPromise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~Task() { reset(); }

    bool done() const { return !handle_ || handle_.done(); }
    // Lets the step run on by itself (same as dropping the Task, but says so).
    void detach() && { reset(); }

    struct Awaiter {
        std::coroutine_handle<promise_type> handle;
        bool await_ready() const noexcept { return handle.done(); }
        template <typename Promise>
        void await_suspend(std::coroutine_handle<Promise> awaiting) noexcept {
            handle.promise().continuation_ = awaiting;
            if constexpr (std::is_base_of_v<detail::TaskPromiseBase, Promise>)
                handle.promise().awaitingTask_ = &awaiting.promise();
        }
        T await_resume() { return handle.promise().take(); }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

  private:
    friend class detail::TaskPromise<T>;
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    // A dropped Task frees a finished frame at once (logging an exception nobody took), and a released one
    // (it waits for an answer that will never come, so nothing resumes it); a running one is marked detached
    // and frees itself when it ends.
    void reset() noexcept {
        if (!handle_) return;
        auto handle = std::exchange(handle_, nullptr);
        if (!handle.done() && !handle.promise().released_) {
            handle.promise().detached_ = true;
            return;
        }
        if (!handle.done()) {
            handle.destroy();
            return;
        }
        if (handle.promise().exception_) detail::TaskPromiseBase::logEscaped(handle.promise().exception_);
        handle.destroy();
    }

    std::coroutine_handle<promise_type> handle_;
};

namespace detail {

template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    const auto handle = std::coroutine_handle<TaskPromise<T>>::from_promise(*this);
    self_ = handle;
    return Task<T>(handle);
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    const auto handle = std::coroutine_handle<TaskPromise<void>>::from_promise(*this);
    self_ = handle;
    return Task<void>(handle);
}

}  // namespace detail

// Turns a callback-style operation into an awaitable: start receives the completion callback, which must be
// called at most once on the awaiting thread: either inside start (then the coroutine does not suspend) or
// later from a task of the thread's loop (the embedder delivers every reply there). When every copy of a
// callback is dropped uncalled after start returned (a reply posted to a loop that has ended, a timer gone
// with its loop), the awaiting Task chain is released (TaskPromiseBase::releaseChain), so pending calls of
// an owner that is gone do not stay in memory.
template <typename T>
class CallbackAwaiter {
  public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit CallbackAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> awaiting) {
        awaiting_ = awaiting;
        detail::TaskPromiseBase* task = nullptr;
        if constexpr (std::is_base_of_v<detail::TaskPromiseBase, Promise>) task = &awaiting.promise();
        auto release = std::make_shared<detail::PendingRelease>(task);
        Start start = std::move(start_);
        start([this, release](T value) {
            release->answered();
            result_.emplace(std::move(value));
            if (suspended_) awaiting_.resume();
        });
        if (result_) return false;
        suspended_ = true;
        release->arm();
        return true;
    }
    T await_resume() { return std::move(*result_); }

  private:
    Start start_;
    std::coroutine_handle<> awaiting_;
    bool suspended_ = false;
    std::optional<T> result_;
};

// Resumes the awaiting coroutine on its own loop after the delay; false when the thread has no loop (or the
// loop has ended), in which case it resumes at once. A worker's "exit" does not shorten it: worker bodies
// wait with WorkerContext::sleep.
EMBEDDER_API Task<bool> sleepFor(std::chrono::milliseconds delay);

}  // namespace embedder
