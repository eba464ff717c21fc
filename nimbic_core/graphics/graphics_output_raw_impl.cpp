/*
 * Passes pooled frames from the rendering thread to a delivery worker and back. Attach fills the
 * free queue, LockFrame lends its front frame for filling, and FinishFrame either calls the
 * callback on the spot or queues the frame and posts the semaphore. The worker then delivers the
 * entry until nothing is due and returns it to the free queue. Queued delivery needs Init, which
 * starts the worker.
 */
#include "graphics/graphics_output_raw_impl.h"

#include <algorithm>

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/util_math.h"

namespace {

bool EngineFormat(GraphicsOutputRaw::OutputRawFormat format, GraphicsFormatInternal* out) {
    switch (format) {
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA:
            *out = GRAPHICS_FORMAT_RGBA;
            return true;
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA:
            *out = GRAPHICS_FORMAT_BGRA;
            return true;
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420:
            *out = GRAPHICS_FORMAT_I420;
            return true;
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12:
            *out = GRAPHICS_FORMAT_NV12;
            return true;
    }
    return false;
}

}  // namespace

// A rate of 0 falls back to 30, about 33.3 ms per frame, which avoids a division by zero.
GraphicsOutputRawImpl::GraphicsOutputRawImpl(GraphicsScene* scene, unsigned width, unsigned height,
                                             unsigned fps)
    : scene_(scene),
      width_(width),
      height_(height),
      frame_duration_(util_mul_div64(1000000000ULL, 1, fps ? fps : 30)) {}

GraphicsOutputRawImpl::~GraphicsOutputRawImpl() {
    // The flag is set before the post, so a worker woken from its wait sees it and leaves; without
    // the post, Join could wait forever.
    stop_.store(true);
    wakeup_.Post();
    if (worker_) {
        worker_->Join();
        worker_.reset();
    }
}

bool GraphicsOutputRawImpl::Init() {
    if (!worker_) {
        stop_.store(false);
        worker_.reset(Thread::Create());
        worker_->Start(&worker_body_);
    }
    return true;
}

void GraphicsOutputRawImpl::Attach(OutputRawCallback* callback, bool direct) {
    GraphicsFormatInternal format = GRAPHICS_FORMAT_NONE;
    {
        MutexLocker<Mutex> lock(callback_mutex_);
        direct_ = direct;
        callback_ = callback;
        // A null callback or an unknown format is still stored, but the pool stays as it is.
        if (!callback || !EngineFormat(callback->format(), &format)) return;
    }
    MutexLocker<Mutex> lock(queue_mutex_);
    const size_t wanted = direct ? kDirectPoolSize : kPoolSize;
    // The output's format is the callback's: a pool of another format (a different callback) is dropped.
    auto other_format = [format](const CachedFrameInfo& entry) { return entry.frame.format() != format; };
    free_.erase(std::remove_if(free_.begin(), free_.end(), other_format), free_.end());
    // Waiting entries count too, since they come back to the free queue: 2 ready and 4 free add
    // nothing, while going from direct to queued mode with 1 frame adds 5.
    while (free_.size() + ready_.size() < wanted)
        free_.push_back(CachedFrameInfo{GraphicsFrame(format, width_, height_), 0, 0, 0});
}

void GraphicsOutputRawImpl::Detach() {
    MutexLocker<Mutex> lock(callback_mutex_);
    callback_ = nullptr;
}

void GraphicsOutputRawImpl::Output(uint64_t, int) {
    Logger::default_logger()->Warn("GraphicsOuputImpl::Output is unimplemented");
}

bool GraphicsOutputRawImpl::LockFrame(GraphicsFrame** out, uint64_t pts, int count) {
    MutexLocker<Mutex> lock(queue_mutex_);
    if (!free_.empty()) {
        CachedFrameInfo& entry = free_.front();
        entry.pts = pts;
        entry.deliveries = count;
        entry.repeats = 0;
        if (out) *out = &entry.frame;
        return true;
    }
    if (!ready_.empty()) {
        // The dropped picture's time is covered by showing the one before it for longer: an entry
        // with 1 delivery due and a count of 2 ends with 3 due, 2 of them repeats.
        CachedFrameInfo& newest = ready_.back();
        newest.deliveries += count;
        newest.repeats += count;
    }
    return false;
}

void GraphicsOutputRawImpl::UnlockFrame() {
    {
        MutexLocker<Mutex> lock(queue_mutex_);
        if (free_.empty()) return;
        // Returned frames join at the back, so the front is still the one LockFrame lent out. The
        // move hands over the pixel block without copying it.
        ready_.push_back(std::move(free_.front()));
        free_.pop_front();
    }
    // Hand-off rendering thread -> delivery worker.
    wakeup_.Post();
}

// Also true when nothing is ready, which ends the worker's inner loop. An entry with pts 0 and 2
// deliveries goes out at 0 (false), then at one frame duration (true).
bool GraphicsOutputRawImpl::OutputCurrentFrame() {
    const GraphicsFrame* frame = nullptr;
    uint64_t pts = 0;
    {
        MutexLocker<Mutex> lock(queue_mutex_);
        if (ready_.empty()) return true;
        // The entry stays at the front; the rendering thread only appends behind it, which keeps its
        // address, and never writes its pixels while it waits.
        frame = &ready_.front().frame;
        pts = ready_.front().pts;
    }
    {
        // The queue lock is free during the callback, so LockFrame can go on meanwhile;
        // FinishFrame still has to wait for the callback lock.
        MutexLocker<Mutex> lock(callback_mutex_);
        if (callback_) callback_->OnOutputRawData(*frame, pts);
    }
    MutexLocker<Mutex> lock(queue_mutex_);
    CachedFrameInfo& entry = ready_.front();
    entry.pts += frame_duration_;
    entry.deliveries -= 1;
    // The count is checked after delivering, so an entry queued with a count of 0 still goes out
    // once.
    if (entry.deliveries <= 0) {
        free_.push_back(std::move(entry));
        ready_.pop_front();
        return true;
    }
    if (entry.repeats > 0) entry.repeats -= 1;
    return false;
}

void GraphicsOutputRawImpl::FinishFrame(const GraphicsFrame& frame, uint64_t pts) {
    {
        MutexLocker<Mutex> lock(callback_mutex_);
        if (direct_) {
            // Direct mode: delivered once, here on the rendering thread; the frame stays the next free one.
            if (callback_) callback_->OnOutputRawData(frame, pts);
            return;
        }
    }
    // The callback lock has been released by here, as UnlockFrame takes the queue lock.
    UnlockFrame();
}

bool GraphicsOutputRawImpl::direct() {
    MutexLocker<Mutex> lock(callback_mutex_);
    return direct_;
}

// A frame lent out by LockFrame but not yet finished still counts as free.
size_t GraphicsOutputRawImpl::free_count() {
    MutexLocker<Mutex> lock(queue_mutex_);
    return free_.size();
}

size_t GraphicsOutputRawImpl::ready_count() {
    MutexLocker<Mutex> lock(queue_mutex_);
    return ready_.size();
}

void GraphicsOutputRawImpl::Run() {
    // Delivery worker: each post delivers one ready entry as many times as it is due.
    while (wakeup_.Wait() && !stop_.load()) {
        // The condition does the work. Repeats follow each other without a pause, only their pts
        // differ, and checking the flag between them spares the destructor waiting for the rest.
        while (!OutputCurrentFrame() && !stop_.load()) {
        }
    }
}
