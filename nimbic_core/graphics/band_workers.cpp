#include "graphics/band_workers.h"

#include <algorithm>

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
    Start(bands, job);
    open_ = bands;
    wake_.notify_all();
    Finish(lock);
}

void BandWorkers::RunAsProduced(unsigned bands, const std::function<void(unsigned)>& produce,
                                const std::function<void(unsigned)>& job) {
    // As many slots as bands: no production waits for a job.
    RunAsProducedInSlots(bands, bands, produce, job);
}

namespace {
void Nothing(unsigned) {}
}  // namespace

void BandWorkers::RunAsProducedInSlots(unsigned bands, unsigned slots,
                                       const std::function<void(unsigned)>& produce,
                                       const std::function<void(unsigned)>& job) {
    RunThroughSlots(bands, slots, produce, job, Nothing);
}

void BandWorkers::RunAndConsumeInSlots(unsigned bands, unsigned slots,
                                       const std::function<void(unsigned)>& job,
                                       const std::function<void(unsigned)>& consume) {
    RunThroughSlots(bands, slots, Nothing, job, consume);
}

void BandWorkers::RunThroughSlots(unsigned bands, unsigned slots,
                                  const std::function<void(unsigned)>& produce,
                                  const std::function<void(unsigned)>& job,
                                  const std::function<void(unsigned)>& consume) {
    if (bands == 0) return;
    slots = std::max(slots, 1u);
    std::unique_lock<std::mutex> lock(mutex_);
    Start(bands, job);
    unsigned produced = 0;  // this thread's only
    try {
        for (unsigned band = 0; band < bands; ++band) {
            // Band `produced` takes the slot of band produced - slots, which this thread consumed already
            // (its job ended before that, under mutex_), so nothing reads the slot any more.
            while (produced < bands && produced < band + slots) {
                lock.unlock();
                produce(produced);
                lock.lock();
                // Hand-off caller -> helpers: the band's input is written before open_ is raised under
                // mutex_.
                open_ = ++produced;
                wake_.notify_all();
            }
            // Hand-off helper -> caller: the band's output is written before its end is marked under mutex_.
            AwaitBand(lock, band);
            lock.unlock();
            consume(band);
            lock.lock();
        }
    } catch (...) {
        // A production that threw: what was produced still runs (the helpers may be inside it); the rest is
        // dropped.
        if (!lock.owns_lock()) lock.lock();
        Finish(lock);
        throw;
    }
    Finish(lock);
}

void BandWorkers::Start(unsigned bands, const std::function<void(unsigned)>& job) {
    job_ = &job;
    next_ = 0;
    open_ = 0;
    finished_ = 0;
    // Sized once for the largest job: the same band count every frame allocates nothing.
    ended_.assign(bands, 0);
}

void BandWorkers::Finish(std::unique_lock<std::mutex>& lock) {
    while (RunOneBand(lock)) {
    }
    done_.wait(lock, [this] { return finished_ == open_; });
    job_ = nullptr;
    open_ = 0;
}

void BandWorkers::AwaitBand(std::unique_lock<std::mutex>& lock, unsigned band) {
    // Only this thread opens bands, so none opens while it waits: it runs what is open, then sleeps until
    // the helpers end bands.
    while (!ended_[band]) {
        if (!RunOneBand(lock)) done_.wait(lock);
    }
}

bool BandWorkers::RunOneBand(std::unique_lock<std::mutex>& lock) {
    if (!job_ || next_ >= open_) return false;
    const unsigned band = next_++;
    const std::function<void(unsigned)>* job = job_;
    lock.unlock();
    (*job)(band);
    lock.lock();
    ended_[band] = 1;
    ++finished_;
    // The caller may wait for this very band (a slot to reuse or to consume), not only for the last.
    done_.notify_all();
    return true;
}

void BandWorkers::HelperLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (job_ && next_ < open_); });
        if (stop_) return;
        RunOneBand(lock);
    }
}
