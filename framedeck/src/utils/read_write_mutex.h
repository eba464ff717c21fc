#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "framedeck_api.h"

namespace tolk {

class FRAMEDECK_API _AbstractReadWriteMutex {
  public:
    virtual ~_AbstractReadWriteMutex();
    virtual void lock_read() = 0;
    virtual void lock_write() = 0;
    // Releases whichever hold the caller has, shared or exclusive.
    virtual void unlock() = 0;
};

// State of ReadWriteMutex; every count is guarded by `mutex`.
struct ReadWriteMutexRecursivePrivate {
    explicit ReadWriteMutexRecursivePrivate(bool flag) : flag(flag) {}

    int32_t waiting_writers = 0;  // guarded by mutex
    int32_t waiting_readers = 0;  // guarded by mutex
    uint32_t writer_active = 0;   // guarded by mutex
    int32_t active_readers = 0;   // guarded by mutex
    std::mutex mutex;
    std::condition_variable readers;
    std::condition_variable writers;
    bool flag;  // kept as given; no operation consults it
};

// Reader/writer lock that prefers writers: a reader arriving while a writer waits waits too, and a release
// wakes a waiting writer before any reader. Not re-entrant: a holder must not take it again.
class FRAMEDECK_API ReadWriteMutex : public _AbstractReadWriteMutex {
  public:
    explicit ReadWriteMutex(bool flag = false);
    ~ReadWriteMutex() override;
    ReadWriteMutex(const ReadWriteMutex&) = delete;
    ReadWriteMutex& operator=(const ReadWriteMutex&) = delete;

    void lock_read() override;
    void lock_write() override;
    void unlock() override;

  private:
    ReadWriteMutexRecursivePrivate* d_;
};

// Holds the read lock of `lock` from construction until unlock() or its end.
class FRAMEDECK_API ReadLocker {
  public:
    explicit ReadLocker(_AbstractReadWriteMutex* lock);
    ~ReadLocker();
    ReadLocker(const ReadLocker&) = delete;
    ReadLocker& operator=(const ReadLocker&) = delete;
    void unlock();

  private:
    _AbstractReadWriteMutex* lock_;
    bool holding_;
};

}  // namespace tolk
