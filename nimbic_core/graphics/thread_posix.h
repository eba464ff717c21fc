#pragma once

#include <pthread.h>

#include "graphics/thread.h"

// POSIX form of Thread. Start and Join are called by the owner only.
class ThreadPosix : public Thread {
  public:
    ThreadPosix() = default;
    // Owners join first; a thread still running here is joined (or detached when it deletes itself), so
    // none outlives its owner unnoticed.
    ~ThreadPosix() override;

    ThreadPosix(const ThreadPosix&) = delete;
    ThreadPosix& operator=(const ThreadPosix&) = delete;

    void Start(Runable* runable) override;
    void Join() override;

  private:
    static void* Entry(void* arg);

    Runable* runable_ = nullptr;
    pthread_t handle_{};
    bool started_ = false;
};
