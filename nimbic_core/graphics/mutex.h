#pragma once

#include <memory>

class MutexImpl;

// Recursive mutual-exclusion lock: the owning thread may lock it again, each Lock needs its Unlock.
// No ownership checks: unlocking a lock not held is a caller error.
class Mutex {
  public:
    Mutex();
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when it took the lock, false when another thread holds it.
    bool TryLock();

  private:
    std::unique_ptr<MutexImpl> impl_;
};
