#include "graphics/semaphore.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Tickets keep the wake-up order first-in-first-out, which POSIX semaphores do not promise.
class SemaphoreImpl {
  public:
    explicit SemaphoreImpl(int initial) : count_(initial) {}

    std::mutex mutex_;
    std::condition_variable cond_;
    int64_t count_;             // guarded by mutex_
    uint64_t next_ticket_ = 0;  // guarded by mutex_
    uint64_t serving_ = 0;      // guarded by mutex_
    bool valid_ = true;
};

Semaphore::Semaphore(int initial) : impl_(std::make_unique<SemaphoreImpl>(initial < 0 ? 0 : initial)) {}

Semaphore::~Semaphore() = default;

void Semaphore::Post() {
    if (!impl_->valid_) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex_);
        ++impl_->count_;
    }
    impl_->cond_.notify_all();
}

bool Semaphore::Wait() {
    if (!impl_->valid_) return false;
    std::unique_lock<std::mutex> lock(impl_->mutex_);
    const uint64_t ticket = impl_->next_ticket_++;
    impl_->cond_.wait(lock, [&] { return impl_->serving_ == ticket && impl_->count_ > 0; });
    --impl_->count_;
    ++impl_->serving_;
    lock.unlock();
    // The next ticket holder may be able to proceed as well.
    impl_->cond_.notify_all();
    return true;
}
