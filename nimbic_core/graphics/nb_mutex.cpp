/*
 * Forwards to a heap-allocated recursive Mutex, so its holder may lock again.
 */
#include "graphics/nb_mutex.h"

NBMutex::NBMutex() : mutex_(std::make_unique<Mutex>()) {}

NBMutex::~NBMutex() = default;

void NBMutex::Lock() {
    mutex_->Lock();
}

void NBMutex::Unlock() {
    mutex_->Unlock();
}
