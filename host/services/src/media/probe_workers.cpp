/*
 * Runs queued jobs on a small pool of threads that grows on demand. post() queues a job under
 * mutex_ and may start a thread, and run() takes jobs from the front and calls them unlocked. The
 * destructor empties the queue, wakes the threads and joins them.
 */
#include "probe_workers.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace host {

// A limit of 0 becomes 1; otherwise no thread would ever start and jobs would stay queued.
ProbeWorkers::ProbeWorkers(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

ProbeWorkers::~ProbeWorkers() {
    std::deque<Job> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        stopping_.store(true);
        dropped.swap(jobs_);
        // Taken out so that the joins run unlocked: a waiting worker needs mutex_ to see stop_.
        threads.swap(threads_);
    }
    wake_.notify_all();
    // Outside the lock: a dropped job's result answers its caller as it goes.
    dropped.clear();
    for (std::thread& thread : threads)
        thread.join();
}

std::size_t ProbeWorkers::defaultLimit() {
    const unsigned cores = std::thread::hardware_concurrency();
    // 12 cores give 6, cut to 4; an unknown core count is reported as 0 and gives 2.
    return std::clamp<std::size_t>(cores / 2, 2, 4);
}

void ProbeWorkers::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        jobs_.push_back(std::move(job));
        // Compares with the whole queue, as idle threads may already be owed to earlier jobs: one
        // idle thread and two queued jobs start another.
        if (idle_ < jobs_.size() && threads_.size() < limit_) threads_.emplace_back([this] { run(); });
    }
    // Posting thread -> a worker: the job travels in jobs_.
    wake_.notify_one();
}

void ProbeWorkers::run() {
    pthread_setname_np(pthread_self(), "media-probe");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            --idle_;
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(&stopping_);
    }
}

}  // namespace host
