#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "graphics/frame_clock.h"
#include "graphics/graphics_device.h"
#include "graphics/mutex.h"
#include "graphics/runable.h"
#include "graphics/thread.h"

// The generic half of the engine device: the frame rate, a task queue run on the rendering thread, an
// optional render thread that paces frames and runs the frame steps, and the per-thread render mark.
// Backends supply the context, the factories and the frame-step wrappers.
//
// Threads: Start/Stop come from the owner's thread; the render thread runs Run(). The stop flag and the
// requested rate are atomics read by the render thread once per frame; the frame fields below belong to
// the render thread alone. A backend's destructor calls Stop() first, so the loop never runs into a
// half-destroyed device.
class GraphicsDeviceImpl : public GraphicsDevice, public Runable {
  public:
    struct VideoFrameInfo {
        uint64_t pts = 0;    // presentation time in ns: the start of the previous frame
        uint32_t count = 0;  // frame intervals that frame covered; 1 when on time
    };
    struct GsTask {
        TaskFunction fn = nullptr;
        void* arg = nullptr;
    };

    GraphicsDeviceImpl();
    // clock: borrowed, outlives the device (tests pass a clock of their own).
    explicit GraphicsDeviceImpl(FrameClock* clock);
    ~GraphicsDeviceImpl() override;

    bool Init() override { return false; }
    // Starts the render thread; false when it already runs.
    bool Start() override;
    // Stops and joins the render thread; nothing when none runs.
    void Stop() override;
    bool IsInternalRenderThread() override;
    // A rate of 0 is refused (the rate stays as it was).
    void SetFps(unsigned fps) override;
    unsigned fps() override;
    void ClearFrameList() override {}
    bool AddShader(const char* name, const char* vertex_source, const char* fragment_source) override;
    GraphicsView* CreateView(const InternalWindowInfo& info, unsigned width, unsigned height) override;
    GraphicsScene* CreateScene(unsigned width, unsigned height) override;
    GraphicsTexture* CreateTexture(GraphicsFrame&& frame) override;
    GraphicsTexture* CreateTexture(GraphicsFormatInternal format, unsigned width, unsigned height) override;
    GraphicsTexture* CreateTexture(void* iosurface) override;
    GraphicsTexture* CreateTextureExternal() override;
    GraphicsConstantBuffer* CreateConstantBuffer(unsigned size, const void* data) override;
    void* CreateDuplicator(const char* name) override;
    GraphicsOutputRaw* CreateOutputRaw(GraphicsScene* scene, unsigned width, unsigned height) override;
    GraphicsOutputTexture* CreateOutputTexture(GraphicsScene* scene, unsigned width,
                                               unsigned height) override;
    GraphicsFilter* CreateFilter(unsigned width, unsigned height) override;
    GraphicsContext* gs_context() override;
    unsigned max_texture_size() override { return 0; }
    unsigned max_constant_buffer_size() override { return 0; }
    // Marks / unmarks the calling thread as a render thread.
    bool InitThreadContext() override;
    void UninitThreadContext() override;
    void EnterThreadContext() override;
    void LeaveThreadContext() override;
    void* native_obj() override { return nullptr; }
    // Any thread: appends {fn, arg} to the task queue.
    void QueueTask(TaskFunction fn, void* arg) override;
    // Runs the tasks queued so far, in order, outside the task lock; tasks queued meanwhile wait.
    void DoTask() override;
    uint64_t TickSource(uint64_t t, uint64_t /*last*/) override { return t; }
    void HandleFilter() override;
    void OutputFrame(uint64_t pts, unsigned count) override;
    void DrawDisplay() override;

    virtual void HandleTask(TaskFunction fn, void* arg);

    // The render thread's body.
    void Run() override;

    // Where the frame after one that started at `start` (duration d) begins, given the clock read once
    // the frame's work is done: on time -> start + d after sleeping; late -> start + k x d at once, with
    // k = max(late, d) div d.
    static uint64_t NextFrameStart(uint64_t start, uint64_t duration, uint64_t now, uint32_t* count);

  protected:
    // True on the device's own render thread (inside Run), which runs every output in its steps.
    static bool OnOwnRenderThread();
    // One frame; false when a stop was requested.
    bool Loop();
    void SleepToNextFrame();

  private:
    // Paces frames at `fps` from a fresh count (render thread, or Start before the thread exists).
    void ResetPacing(uint32_t fps);

    FrameClock* const clock_;
    std::unique_ptr<Thread> thread_;  // owner's thread only
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> fps_{30};
    // Render thread only (set by Start before the thread exists):
    uint32_t fps_in_effect_ = 30;
    uint64_t last_tick_ = 0;
    uint64_t frame_start_ = 0;
    uint64_t frame_duration_ = 1000000000ULL / 30;
    uint64_t elapsed_ = 0;
    uint64_t frames_ = 0;
    std::optional<VideoFrameInfo> next_frame_;

    std::deque<GsTask> tasks_;  // guarded by task_mutex_
    Mutex task_mutex_;
};
