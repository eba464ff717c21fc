#include "graphics/ticket_mutex.h"

void TicketMutex::Lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    if (depth_ != 0 && owner_ == self) {
        ++depth_;
        return;
    }
    const uint64_t ticket = next_ticket_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
    owner_ = self;
    depth_ = 1;
}

void TicketMutex::Unlock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--depth_ != 0) return;
        owner_ = std::thread::id();
        ++serving_;
    }
    // Every waiter checks whether its ticket came up; only that one proceeds.
    turn_.notify_all();
}
