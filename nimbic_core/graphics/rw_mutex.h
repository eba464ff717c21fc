#pragma once

#include <memory>

class RWMutexImpl;

// Reader/writer lock with default attributes. No ownership checks.
class RWMutex {
  public:
    RWMutex();
    ~RWMutex();

    RWMutex(const RWMutex&) = delete;
    RWMutex& operator=(const RWMutex&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();
    // Both try operations return true when they took the lock.
    bool TryReadLock();
    bool TryWriteLock();

  private:
    std::unique_ptr<RWMutexImpl> impl_;
};
