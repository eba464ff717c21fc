/*
 * Grants shared or exclusive holds by counting holders and waiters under one internal mutex, which
 * protects the counts and is not kept during the caller's own hold. A request that cannot be met
 * sleeps on the condition variable for its kind until unlock() signals it. ReadLocker ties a
 * shared hold to a scope and works through the abstract interface.
 */
#include "utils/read_write_mutex.h"

namespace tolk {

_AbstractReadWriteMutex::~_AbstractReadWriteMutex() = default;

ReadWriteMutex::ReadWriteMutex(bool flag) : d_(new ReadWriteMutexRecursivePrivate(flag)) {}

ReadWriteMutex::~ReadWriteMutex() {
    delete d_;
}

void ReadWriteMutex::lock_read() {
    std::unique_lock<std::mutex> lock(d_->mutex);
    if (d_->waiting_writers == 0 && d_->writer_active == 0) {
        ++d_->active_readers;
        return;
    }
    ++d_->waiting_readers;
    d_->readers.wait(lock, [this] { return d_->waiting_writers == 0 && d_->writer_active == 0; });
    --d_->waiting_readers;
    ++d_->active_readers;
}

void ReadWriteMutex::lock_write() {
    std::unique_lock<std::mutex> lock(d_->mutex);
    if (d_->active_readers == 0 && d_->writer_active == 0) {
        d_->writer_active = 1;
        return;
    }
    ++d_->waiting_writers;
    d_->writers.wait(lock, [this] { return d_->active_readers == 0 && d_->writer_active == 0; });
    --d_->waiting_writers;
    d_->writer_active = 1;
}

void ReadWriteMutex::unlock() {
    std::lock_guard<std::mutex> lock(d_->mutex);
    if (d_->writer_active) {
        d_->writer_active = 0;
    } else {
        if (d_->active_readers > 0) --d_->active_readers;
        if (d_->active_readers > 0) return;
    }
    // One writer can proceed at a time, so one is woken, while readers can share and are woken
    // together. Readers are passed over while a writer waits because their wait condition would
    // still be false.
    if (d_->waiting_writers > 0) {
        d_->writers.notify_one();
    } else if (d_->waiting_readers > 0) {
        d_->readers.notify_all();
    }
}

ReadLocker::ReadLocker(_AbstractReadWriteMutex* lock) : lock_(lock), holding_(lock != nullptr) {
    if (lock_) lock_->lock_read();
}

ReadLocker::~ReadLocker() {
    unlock();
}

void ReadLocker::unlock() {
    if (holding_) {
        holding_ = false;
        lock_->unlock();
    }
}

}  // namespace tolk
