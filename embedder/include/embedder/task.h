#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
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

    std::coroutine_handle<> continuation_;
    std::exception_ptr exception_;
    bool detached_ = false;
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

    auto operator co_await() && noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return handle.done(); }
            void await_suspend(std::coroutine_handle<> awaiting) noexcept {
                handle.promise().continuation_ = awaiting;
            }
            T await_resume() { return handle.promise().take(); }
        };
        return Awaiter{handle_};
    }

  private:
    friend class detail::TaskPromise<T>;
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    // A dropped Task frees a finished frame at once (logging an exception nobody took); a running one is
    // marked detached and frees itself when it ends.
    void reset() noexcept {
        if (!handle_) return;
        auto handle = std::exchange(handle_, nullptr);
        if (!handle.done()) {
            handle.promise().detached_ = true;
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
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

}  // namespace detail

// Turns a callback-style operation into an awaitable: start receives the completion callback, which must be
// called exactly once on the awaiting thread: either inside start (then the coroutine does not suspend) or
// later from a task of the thread's loop (the embedder delivers every reply there).
template <typename T>
class CallbackAwaiter {
  public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit CallbackAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting) {
        awaiting_ = awaiting;
        Start start = std::move(start_);
        start([this](T value) {
            result_.emplace(std::move(value));
            if (suspended_) awaiting_.resume();
        });
        if (result_) return false;
        suspended_ = true;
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
