#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "graphics/graphics_frame.h"
#include "graphics/graphics_output_raw.h"
#include "graphics/mutex.h"
#include "graphics/runable.h"
#include "graphics/semaphore.h"
#include "graphics/thread.h"

class GraphicsScene;

// The generic raw output: a pool of frames moved between a free and a ready queue (6 for queued delivery,
// 1 for direct delivery, which hands out the same frame every time), a delivery worker started by Init,
// and the two delivery modes. A backend's Output(pts, count) renders the scene, then
// LockFrame(&frame, pts, count), fills the frame and FinishFrame(): queued mode hands it to the worker,
// which delivers it `count` times with presentation times one frame duration apart; direct mode delivers
// it once at once on the rendering thread and keeps the pool frame for the next call.
//
// Threads: the rendering thread (holding the engine lock) calls LockFrame/UnlockFrame/FinishFrame; the
// worker calls OutputCurrentFrame and, in queued mode, the callback. queue_mutex_ and callback_mutex_ are
// never held at the same time; both nest inside the engine lock. A queued-mode callback runs under the
// callback lock, which the rendering thread takes inside the engine lock, so it must not take the engine
// lock itself. The destroying thread sets the stop flag.
class GraphicsOutputRawImpl : public GraphicsOutputRaw, public Runable {
  public:
    static constexpr int kPoolSize = 6;
    static constexpr int kDirectPoolSize = 1;

    struct CachedFrameInfo {
        GraphicsFrame frame;
        uint64_t pts = 0;
        int32_t repeats = 0;     // repeats added while the pool was full
        int32_t deliveries = 0;  // deliveries still due
    };

    // fps: the device's rate at creation; the frame duration is util_mul_div64(1e9, 1, fps).
    GraphicsOutputRawImpl(GraphicsScene* scene, unsigned width, unsigned height, unsigned fps);
    // Stops and joins the worker; pictures still waiting are dropped without delivery.
    ~GraphicsOutputRawImpl() override;

    // Starts the worker when none exists; true.
    bool Init() override;
    // Stores the callback and mode; for a callback of a known format the pool is filled up to the mode's
    // size (kPoolSize queued, kDirectPoolSize direct) with frames of its engine format at the output's size.
    // Frames already pooled stay: attaching again (stop and start) adds none.
    void Attach(OutputRawCallback* callback, bool direct) override;
    // Clears the callback; the pool stays.
    void Detach() override;
    void Output(uint64_t pts, int count) override;

    // Hands out the free frame to fill (it stays at the front of the free queue) with its time and
    // deliveries due; false when every frame waits for delivery: the newest waiting entry is then due
    // `count` more times and the caller drops its picture. False too when the pool is empty.
    bool LockFrame(GraphicsFrame** out, uint64_t pts, int count);
    // Moves the filled frame to the ready queue and wakes the worker.
    void UnlockFrame();
    // Delivers the front ready entry once; true when that was its last delivery.
    bool OutputCurrentFrame();
    // Finishes a frame filled after a successful LockFrame in the attached mode (see class comment).
    void FinishFrame(const GraphicsFrame& frame, uint64_t pts);
    void InitCache() {}

    bool direct();
    GraphicsScene* scene() const override { return scene_; }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    uint64_t frame_duration() const { return frame_duration_; }
    // Frames in the free and ready queues (for diagnostics and tests).
    size_t free_count();
    size_t ready_count();

    void Run() override;

  protected:
    OutputRawCallback* callback_ = nullptr;  // guarded by callback_mutex_
    bool direct_ = false;                    // guarded by callback_mutex_
    Mutex callback_mutex_;

  private:
    // The worker enters Run() through this member, without a virtual call on the output, so a backend's
    // destructor may run while the worker is still starting up.
    class WorkerBody : public Runable {
      public:
        explicit WorkerBody(GraphicsOutputRawImpl* owner) : owner_(owner) {}
        void Run() override { owner_->GraphicsOutputRawImpl::Run(); }

      private:
        GraphicsOutputRawImpl* const owner_;
    };

    GraphicsScene* const scene_;
    const unsigned width_;
    const unsigned height_;
    WorkerBody worker_body_{this};
    std::unique_ptr<Thread> worker_;
    std::atomic<bool> stop_{false};
    Semaphore wakeup_{0};
    const uint64_t frame_duration_;
    std::deque<CachedFrameInfo> ready_;  // guarded by queue_mutex_
    std::deque<CachedFrameInfo> free_;   // guarded by queue_mutex_
    Mutex queue_mutex_;
};
