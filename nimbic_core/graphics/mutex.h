#pragma once

#include <mutex>

// Recursive mutual-exclusion lock: the owning thread may lock it again, each Lock needs its Unlock.
// No ownership checks: unlocking a lock not held is a caller error. Held inline (no allocation): every
// scene item carries one or two, and opening a project makes thousands of items.
class Mutex {
  public:
    Mutex() = default;
    ~Mutex() = default;

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    // True when it took the lock, false when another thread holds it.
    bool TryLock() { return mutex_.try_lock(); }

  private:
    std::recursive_mutex mutex_;
};
