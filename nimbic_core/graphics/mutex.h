#pragma once

#include <mutex>

// The platform's recursive mutex behind Mutex.
struct MutexImpl {
    std::recursive_mutex mutex;
};

// Recursive mutual-exclusion lock: the owning thread may lock it again, each Lock needs its Unlock.
// No ownership checks: unlocking a lock not held is a caller error. The MutexImpl is held inline, not on
// the heap: every scene item carries one or two, and opening a project makes thousands of items.
class Mutex {
  public:
    Mutex() = default;
    ~Mutex() = default;

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { impl_.mutex.lock(); }
    void Unlock() { impl_.mutex.unlock(); }
    // True when it took the lock, false when another thread holds it.
    bool TryLock() { return impl_.mutex.try_lock(); }

  private:
    MutexImpl impl_;
};
