/*
 * Wraps a pthread read-write lock behind a pointer, which keeps the pthread type out of the
 * header.
 */
#include "graphics/rw_mutex.h"

#include <pthread.h>

class RWMutexImpl {
  public:
    RWMutexImpl() { pthread_rwlock_init(&lock_, nullptr); }
    ~RWMutexImpl() { pthread_rwlock_destroy(&lock_); }

    pthread_rwlock_t lock_;
};

RWMutex::RWMutex() : impl_(std::make_unique<RWMutexImpl>()) {}

// Defaulted here because unique_ptr needs the complete RWMutexImpl to delete it.
RWMutex::~RWMutex() = default;

void RWMutex::ReadLock() {
    pthread_rwlock_rdlock(&impl_->lock_);
}

void RWMutex::ReadUnlock() {
    pthread_rwlock_unlock(&impl_->lock_);
}

void RWMutex::WriteLock() {
    pthread_rwlock_wrlock(&impl_->lock_);
}

void RWMutex::WriteUnlock() {
    pthread_rwlock_unlock(&impl_->lock_);
}

bool RWMutex::TryReadLock() {
    // Any nonzero result, EBUSY included, means the lock was not taken.
    return pthread_rwlock_tryrdlock(&impl_->lock_) == 0;
}

bool RWMutex::TryWriteLock() {
    return pthread_rwlock_trywrlock(&impl_->lock_) == 0;
}
