/*
 * Builds a recursive lock on a pthread mutex: the attribute object sets the recursive type and can
 * go once the mutex is initialised, and a trylock result of 0 means the lock was taken.
 */
#include "graphics/mutex.h"

#include <pthread.h>

class MutexImpl {
  public:
    MutexImpl() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~MutexImpl() { pthread_mutex_destroy(&mutex_); }

    pthread_mutex_t mutex_;
};

Mutex::Mutex() : impl_(std::make_unique<MutexImpl>()) {}

Mutex::~Mutex() = default;

void Mutex::Lock() {
    pthread_mutex_lock(&impl_->mutex_);
}

void Mutex::Unlock() {
    pthread_mutex_unlock(&impl_->mutex_);
}

bool Mutex::TryLock() {
    return pthread_mutex_trylock(&impl_->mutex_) == 0;
}
