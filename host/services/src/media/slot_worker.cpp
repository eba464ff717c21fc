/*
 * Loops over the owner's step on one thread, sleeping on a counting semaphore that remembers wakes
 * sent while a step runs.
 */
#include "slot_worker.h"

#include <pthread.h>

namespace host {

SlotWorker::SlotWorker(const std::string& name, std::function<bool()> step) : step_(std::move(step)) {
    // Linux refuses thread names longer than 15 bytes plus the terminator, so a longer one is cut.
    thread_ = std::thread([this, name = name.substr(0, 15)] {
        pthread_setname_np(pthread_self(), name.c_str());
        run();
    });
}

SlotWorker::~SlotWorker() {
    stop();
}

void SlotWorker::wake() {
    wakeups_.release();
}

void SlotWorker::stop() {
    std::lock_guard lock(stopMutex_);
    if (!thread_.joinable()) return;
    // Set before the release, so a worker woken by it sees the flag and leaves.
    exit_.store(true);
    wakeups_.release();
    thread_.join();
}

void SlotWorker::run() {
    while (!exit_.load()) {
        if (!step_()) wakeups_.acquire();
    }
}

}  // namespace host
