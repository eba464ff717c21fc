#include "graphics/band_workers.h"

BandWorkers::BandWorkers(unsigned helpers) {
    threads_.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        threads_.emplace_back([this] { HelperLoop(); });
}

BandWorkers::~BandWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void BandWorkers::Run(unsigned bands, const std::function<void(unsigned)>& job) {
    if (bands == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    bands_ = bands;
    next_ = 0;
    finished_ = 0;
    ++generation_;
    wake_.notify_all();
    while (RunOneBand(lock)) {
    }
    done_.wait(lock, [this] { return finished_ == bands_; });
    job_ = nullptr;
}

bool BandWorkers::RunOneBand(std::unique_lock<std::mutex>& lock) {
    if (!job_ || next_ >= bands_) return false;
    const unsigned band = next_++;
    const std::function<void(unsigned)>* job = job_;
    lock.unlock();
    (*job)(band);
    lock.lock();
    if (++finished_ == bands_) done_.notify_all();
    return true;
}

void BandWorkers::HelperLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t seen = generation_;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        while (RunOneBand(lock)) {
        }
    }
}
