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
    Start(job);
    produced_ = bands;
    wake_.notify_all();
    Finish(lock);
}

void BandWorkers::RunAsProduced(unsigned bands, const std::function<void(unsigned)>& produce,
                                const std::function<void(unsigned)>& job) {
    if (bands == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    Start(job);
    try {
        for (unsigned band = 0; band < bands; ++band) {
            lock.unlock();
            produce(band);
            lock.lock();
            // Hand-off caller -> helpers: the band's input is written before produced_ is raised under
            // mutex_.
            produced_ = band + 1;
            wake_.notify_all();
        }
    } catch (...) {
        // What was produced still runs (the helpers may be inside it); the rest is dropped.
        if (!lock.owns_lock()) lock.lock();
        Finish(lock);
        throw;
    }
    Finish(lock);
}

void BandWorkers::Start(const std::function<void(unsigned)>& job) {
    job_ = &job;
    next_ = 0;
    produced_ = 0;
    finished_ = 0;
}

void BandWorkers::Finish(std::unique_lock<std::mutex>& lock) {
    while (RunOneBand(lock)) {
    }
    done_.wait(lock, [this] { return finished_ == produced_; });
    job_ = nullptr;
    produced_ = 0;
}

bool BandWorkers::RunOneBand(std::unique_lock<std::mutex>& lock) {
    if (!job_ || next_ >= produced_) return false;
    const unsigned band = next_++;
    const std::function<void(unsigned)>* job = job_;
    lock.unlock();
    (*job)(band);
    lock.lock();
    if (++finished_ == produced_) done_.notify_all();
    return true;
}

void BandWorkers::HelperLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (job_ && next_ < produced_); });
        if (stop_) return;
        RunOneBand(lock);
    }
}
