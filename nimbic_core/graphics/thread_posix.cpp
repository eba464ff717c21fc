/*
 * Runs one Runable on a pthread; started_ marks a handle still to be joined or detached and gates
 * Start, Join and the destructor.
 */
#include "graphics/thread_posix.h"

#include "graphics/logger.h"

Thread* Thread::Create() {
    return new ThreadPosix();
}

ThreadPosix::~ThreadPosix() {
    if (!started_) return;
    if (pthread_equal(handle_, pthread_self())) {
        pthread_detach(handle_);
    } else {
        pthread_join(handle_, nullptr);
    }
}

void ThreadPosix::Start(Runable* runable) {
    if (started_) return;
    // Set before pthread_create, since the new thread may read it at once.
    runable_ = runable;
    const int err = pthread_create(&handle_, nullptr, &ThreadPosix::Entry, this);
    if (err != 0) {
        Logger::default_logger()->Error("pthread_create failed: %d", err);
        return;
    }
    started_ = true;
}

void ThreadPosix::Join() {
    if (!started_) return;
    pthread_join(handle_, nullptr);
    started_ = false;
}

void* ThreadPosix::Entry(void* arg) {
    auto* self = static_cast<ThreadPosix*>(arg);
    // Run may delete self, so nothing after this call may touch it.
    if (self->runable_) self->runable_->Run();
    return nullptr;
}
