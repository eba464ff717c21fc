#pragma once

#include <memory>

#include "graphics/mutex.h"

// Non-copyable holder of one recursive Mutex, used by the public view and item objects.
class NBMutex {
  public:
    NBMutex();
    ~NBMutex();

    NBMutex(const NBMutex&) = delete;
    NBMutex& operator=(const NBMutex&) = delete;

    void Lock();
    void Unlock();

  private:
    std::unique_ptr<Mutex> mutex_;
};

// Locks an NBMutex for the lifetime of a scope.
class NBMutexLocker {
  public:
    explicit NBMutexLocker(NBMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~NBMutexLocker() { mutex_.Unlock(); }

    NBMutexLocker(const NBMutexLocker&) = delete;
    NBMutexLocker& operator=(const NBMutexLocker&) = delete;

  private:
    NBMutex& mutex_;
};
