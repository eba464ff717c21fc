#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A recursive lock that hands itself out in arrival order (a ticket lock): a thread that unlocks and locks
// again at once queues behind every thread already waiting, so no waiter is passed over by a busy loop.
// The owning thread may lock it again; each Lock needs its Unlock. No ownership checks: unlocking a lock
// not held is a caller error.
class TicketMutex {
  public:
    TicketMutex() = default;
    TicketMutex(const TicketMutex&) = delete;
    TicketMutex& operator=(const TicketMutex&) = delete;

    void Lock();
    void Unlock();

  private:
    std::mutex mutex_;
    std::condition_variable turn_;
    uint64_t next_ticket_ = 0;  // guarded by mutex_
    uint64_t serving_ = 0;      // guarded by mutex_: the ticket that owns (or may take) the lock
    std::thread::id owner_;     // guarded by mutex_
    uint32_t depth_ = 0;        // guarded by mutex_
};
