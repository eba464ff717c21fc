/*
 * Runs posted tasks one at a time on the thread that calls run, while other threads may post, quit
 * or shut down. One mutex guards both queues and the flags; due delayed tasks move to the end of
 * the ordinary queue and run from there.
 */
#include "embedder/run_loop.h"

#include <vector>

namespace embedder {

std::shared_ptr<RunLoop> RunLoop::create() {
    return std::shared_ptr<RunLoop>(new RunLoop());
}

RunLoop::~RunLoop() = default;

bool RunLoop::post(LoopTask task) {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return false;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

bool RunLoop::postDelayed(std::chrono::milliseconds delay, LoopTask task) {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return false;
        delayed_.emplace(Clock::now() + delay, std::move(task));
    }
    wake_.notify_one();
    return true;
}

void RunLoop::run() {
    CurrentScope scope(this);
    std::unique_lock lock(mutex_);
    running_ = true;
    // A quit requested before run starts is honoured too: the loop is skipped and the flag reset.
    // Tasks left by a quit stay queued for the next run.
    while (!quitRequested_ && !shutDown_) {
        const auto now = Clock::now();
        while (!delayed_.empty() && delayed_.begin()->first <= now) {
            tasks_.push_back(std::move(delayed_.begin()->second));
            delayed_.erase(delayed_.begin());
        }
        if (tasks_.empty()) {
            if (delayed_.empty()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, delayed_.begin()->first);
            }
            // Goes back to check the flags and both queues, since a wait may end for a new task, a
            // due time, a quit or no reason at all.
            continue;
        }
        LoopTask task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked so that the task can itself post or quit without deadlock.
        lock.unlock();
        runTaskGuarded(task);
        task = nullptr;  // its captures die on this thread, outside the lock
        lock.lock();
    }
    quitRequested_ = false;
    running_ = false;
    if (shutDown_) {
        std::deque<LoopTask> tasks;
        std::multimap<Clock::time_point, LoopTask> delayed;
        tasks.swap(tasks_);
        delayed.swap(delayed_);
        lock.unlock();  // the dropped tasks may post elsewhere, or here (refused)
    }
}

void RunLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quitRequested_ = true;
    }
    wake_.notify_all();
}

void RunLoop::shutdown() {
    std::deque<LoopTask> tasks;
    std::multimap<Clock::time_point, LoopTask> delayed;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        // A running loop drops its own tasks when it leaves run, on its own thread. Otherwise they
        // are dropped here, after the lock is released.
        if (!running_) {
            tasks.swap(tasks_);
            delayed.swap(delayed_);
        }
    }
    wake_.notify_all();
}

}  // namespace embedder
