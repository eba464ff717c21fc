#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace tolk {

// How _get_front_ waits for an element: kBlock until one arrives or the queue is aborted, kTimed at most
// the given number of milliseconds (0: not at all).
enum class QueueWait { kBlock, kTimed };
// Whether _get_front_ removes the element it hands out (kPop) or leaves a copy in place (kPeek).
enum class QueueTake { kPop, kPeek };

// Results of push and _get_front_.
enum : int {
    kQueueOk = 0,
    kQueueAborted = 1,
    kQueueEmpty = 2,
};

// First-in first-out queue without a capacity limit, taken from by any number of waiting threads.
// Any thread may call any operation; mutex_ guards items_ and aborted_. Once aborted it stays aborted:
// push is refused and every taker returns kQueueAborted. Conditions are signalled with mutex_ held, so a
// taker that destroys the queue right after waking never races the signalling thread.
template <typename T>
class BlockingQueue {
  public:
    // Called with each element that clear() discards, before it is destroyed; may be empty.
    using DropFunction = std::function<void(T&)>;

    explicit BlockingQueue(DropFunction on_drop = {}) : on_drop_(std::move(on_drop)) {}
    // Aborts (waking every taker); the remaining elements are destroyed without on_drop.
    virtual ~BlockingQueue() {
        abort();
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
    }
    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    // Appends a copy of x and wakes one taker; kQueueAborted (nothing added) once aborted.
    int push(const T& x) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (aborted_) return kQueueAborted;
        items_.push_back(x);
        not_empty_.notify_one();
        return kQueueOk;
    }

    // Takes the oldest element into out: kQueueOk, kQueueAborted when the queue is or becomes aborted,
    // kQueueEmpty when it stays empty (kTimed only). Timed waits run on the monotonic clock.
    int _get_front_(T& out, QueueWait wait, unsigned timeout_ms, QueueTake take) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (aborted_) return kQueueAborted;
        if (wait == QueueWait::kBlock) {
            not_empty_.wait(lock, [this] { return aborted_ || !items_.empty(); });
            if (aborted_) return kQueueAborted;
            return take_front(out, take);
        }
        if (!items_.empty()) return take_front(out, take);
        if (timeout_ms == 0) return kQueueEmpty;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        not_empty_.wait_until(lock, deadline, [this] { return aborted_ || !items_.empty(); });
        if (aborted_) return kQueueAborted;
        if (items_.empty()) return kQueueEmpty;
        return take_front(out, take);
    }

    // Hands every element to on_drop (when set), then removes and destroys it.
    void clear() {
        std::deque<T> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& item : items_) {
                if (on_drop_) on_drop_(item);
            }
            dropped.swap(items_);
            not_full_.notify_all();
        }
        // Destroyed outside the lock: an element's destructor may use the queue again.
    }

    // Refuses every later push and wakes every taker with kQueueAborted.
    void abort() {
        std::lock_guard<std::mutex> lock(mutex_);
        aborted_ = true;
        not_empty_.notify_all();
        not_full_.notify_all();
    }

    bool aborted() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return aborted_;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

  private:
    int take_front(T& out, QueueTake take) {
        if (take == QueueTake::kPeek) {
            out = items_.front();
            return kQueueOk;
        }
        out = std::move(items_.front());
        items_.pop_front();
        not_full_.notify_one();
        return kQueueOk;
    }

    bool aborted_ = false;  // guarded by mutex_
    mutable std::mutex mutex_;
    std::condition_variable not_empty_;
    // Signalled when elements are taken or cleared; nothing in the library waits on it.
    std::condition_variable not_full_;
    std::deque<T> items_;  // guarded by mutex_
    const DropFunction on_drop_;
};

}  // namespace tolk
