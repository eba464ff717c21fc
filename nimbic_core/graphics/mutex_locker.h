#pragma once

// Holds any lock with Lock()/Unlock() for the lifetime of a scope (Mutex, the engine contexts).
template <class T>
class MutexLocker {
  public:
    explicit MutexLocker(T& lock) : lock_(lock) { lock_.Lock(); }
    explicit MutexLocker(T* lock) : MutexLocker(*lock) {}
    ~MutexLocker() { lock_.Unlock(); }

    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

  private:
    T& lock_;
};
