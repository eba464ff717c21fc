/*
 * Runs the paced render loop and its task queue, and supplies logging fallbacks for calls a
 * backend has not overridden. Start resets the pacing and creates a thread whose Run repeats Loop,
 * then runs the queued tasks. Each pass ticks the sources, filters, outputs, displays and sleeps;
 * the sleep records the frame just finished in next_frame_, which the following pass hands to
 * OutputFrame. Other threads reach the loop through fps_, stop_ and the task queue, while the
 * pacing fields belong to the render thread as long as it runs.
 */
#include "graphics/graphics_device_impl.h"

#include <algorithm>
#include <utility>

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"

namespace {

// Both flags are per thread, not per device. The first is set by whichever thread calls
// InitThreadContext, the second only inside Run.
thread_local bool is_render_thread = false;
thread_local bool is_own_render_thread = false;

constexpr uint64_t kSecondNs = 1000000000ULL;

}  // namespace

GraphicsDeviceImpl::GraphicsDeviceImpl() : GraphicsDeviceImpl(FrameClock::Monotonic()) {}

GraphicsDeviceImpl::GraphicsDeviceImpl(FrameClock* clock) : clock_(clock ? clock : FrameClock::Monotonic()) {}

GraphicsDeviceImpl::~GraphicsDeviceImpl() {
    Stop();
    // Tasks still queued are dropped without being run.
}

bool GraphicsDeviceImpl::Start() {
    // thread_ stays set until Stop joins it, so a thread whose Run ended early still blocks a new
    // Start.
    if (thread_) return false;
    Logger::default_logger()->Info("starting graphics render thread");
    stop_.store(false);
    ResetPacing(fps_.load());
    // Forgets the last run's frame, so the first pass outputs pts 0 with count 0.
    next_frame_.reset();
    thread_.reset(Thread::Create());
    // Hand-off owner thread -> render thread: the fields above are published by the thread's creation.
    thread_->Start(this);
    return true;
}

void GraphicsDeviceImpl::Stop() {
    stop_.store(true);
    if (!thread_) return;
    thread_->Join();
    thread_.reset();
    Logger::default_logger()->Info("graphics render thread stoped");
}

bool GraphicsDeviceImpl::IsInternalRenderThread() {
    return is_render_thread;
}

void GraphicsDeviceImpl::SetFps(unsigned fps) {
    // Zero is refused because ResetPacing divides by the rate.
    if (fps == 0) return;
    fps_.store(fps);
}

unsigned GraphicsDeviceImpl::fps() {
    return fps_.load();
}

bool GraphicsDeviceImpl::InitThreadContext() {
    is_render_thread = true;
    return true;
}

void GraphicsDeviceImpl::UninitThreadContext() {
    is_render_thread = false;
}

void GraphicsDeviceImpl::QueueTask(TaskFunction fn, void* arg) {
    MutexLocker<Mutex> lock(task_mutex_);
    tasks_.push_back(GsTask{fn, arg});
}

void GraphicsDeviceImpl::DoTask() {
    // Swapping the queue out lets tasks run without task_mutex_ held, so a task may queue another;
    // that one waits for the next DoTask.
    std::deque<GsTask> tasks;
    {
        MutexLocker<Mutex> lock(task_mutex_);
        tasks.swap(tasks_);
    }
    for (const GsTask& task : tasks)
        HandleTask(task.fn, task.arg);
}

void GraphicsDeviceImpl::HandleTask(TaskFunction fn, void* arg) {
    if (fn) fn(arg);
}

bool GraphicsDeviceImpl::OnOwnRenderThread() {
    return is_own_render_thread;
}

void GraphicsDeviceImpl::Run() {
    if (!InitThreadContext()) {
        Logger::default_logger()->Error("InitThreadContext failed");
        return;
    }
    is_own_render_thread = true;
    frame_start_ = clock_->NowNs();
    while (Loop()) {
        const uint32_t requested = fps_.load();
        // A new rate takes effect between frames. The schedule restarts from now, because the old
        // frame times were multiples of the old period.
        if (requested != fps_in_effect_) {
            frame_start_ = clock_->NowNs();
            ResetPacing(requested);
        }
        DoTask();
    }
    // Runs what was queued during the last frame, while the thread context is still set up.
    DoTask();
    is_own_render_thread = false;
    UninitThreadContext();
}

void GraphicsDeviceImpl::ResetPacing(uint32_t fps) {
    fps_in_effect_ = fps;
    frame_duration_ = kSecondNs / fps;
    last_tick_ = 0;
    elapsed_ = 0;
    frames_ = 0;
}

bool GraphicsDeviceImpl::Loop() {
    last_tick_ = TickSource(frame_start_, last_tick_);
    HandleFilter();
    if (next_frame_) {
        OutputFrame(next_frame_->pts, next_frame_->count);
    } else {
        OutputFrame(0, 0);
    }
    DrawDisplay();
    SleepToNextFrame();
    // frame_start_ has already moved to the next frame here. If TickSource returned the time it
    // was given, this adds one frame's length; at 30 fps, 30 frames make 999999990 ns, so the rate
    // is logged after the 31st.
    elapsed_ += frame_start_ - last_tick_;
    frames_ += 1;
    if (elapsed_ >= kSecondNs) {
        Logger::default_logger()->Info(
            "%0.2f fps", static_cast<double>(frames_) / (static_cast<double>(elapsed_) / kSecondNs));
        elapsed_ = 0;
        frames_ = 0;
    }
    return !stop_.load();
}

// Skips whole periods so that frames stay on the original grid. With start 0, duration 10 and now
// 35, k is 3 and the result 30, already past, so the next frame starts at once. With now 5, k is
// raised to 1 and the result is 10. duration must not be zero; count may be null.
uint64_t GraphicsDeviceImpl::NextFrameStart(uint64_t start, uint64_t duration, uint64_t now,
                                            uint32_t* count) {
    const uint64_t late = now > start ? now - start : 0;
    const uint64_t k = std::max(late, duration) / duration;
    if (count) *count = static_cast<uint32_t>(k);
    return start + k * duration;
}

void GraphicsDeviceImpl::SleepToNextFrame() {
    const uint64_t t = frame_start_;
    const uint64_t target = t + frame_duration_;
    uint32_t k = 1;
    if (clock_->SleepToNs(target)) {
        // Uses the planned time, not the actual wake-up time, so small oversleeps do not add up.
        frame_start_ = target;
    } else {
        frame_start_ = NextFrameStart(t, frame_duration_, clock_->NowNs(), &k);
    }
    // t is the start of the frame just drawn and k the number of periods it covered, so a late
    // frame is delivered with a count above 1.
    next_frame_ = VideoFrameInfo{t, k};
}

// From here on come fallbacks that log and report failure by false or null, so callers must check
// the result.
bool GraphicsDeviceImpl::AddShader(const char*, const char*, const char*) {
    Logger::default_logger()->Warn("AddShader is unimplemented");
    return false;
}

GraphicsView* GraphicsDeviceImpl::CreateView(const InternalWindowInfo&, unsigned, unsigned) {
    Logger::default_logger()->Warn("CreateView is unimplemented");
    return nullptr;
}

GraphicsScene* GraphicsDeviceImpl::CreateScene(unsigned, unsigned) {
    Logger::default_logger()->Warn("CreateScene is unimplemented");
    return nullptr;
}

GraphicsTexture* GraphicsDeviceImpl::CreateTexture(GraphicsFrame&&) {
    Logger::default_logger()->Warn("CreateTexture(frame) is unimplemented");
    return nullptr;
}

GraphicsTexture* GraphicsDeviceImpl::CreateTexture(GraphicsFormatInternal, unsigned, unsigned) {
    Logger::default_logger()->Warn("CreateTexture(format, width, height) is unimplemented");
    return nullptr;
}

GraphicsTexture* GraphicsDeviceImpl::CreateTexture(void*) {
    Logger::default_logger()->Warn("CreateTexture(void *iosurface) is unimplemented");
    return nullptr;
}

GraphicsTexture* GraphicsDeviceImpl::CreateTextureExternal() {
    Logger::default_logger()->Warn("CreateTextureExternal is unimplemented");
    return nullptr;
}

GraphicsConstantBuffer* GraphicsDeviceImpl::CreateConstantBuffer(unsigned, const void*) {
    Logger::default_logger()->Warn("CreateConstantBuffer is unimplemented");
    return nullptr;
}

void* GraphicsDeviceImpl::CreateDuplicator(const char*) {
    Logger::default_logger()->Warn("CreateDuplicator is unimplemented");
    return nullptr;
}

GraphicsOutputRaw* GraphicsDeviceImpl::CreateOutputRaw(GraphicsScene*, unsigned, unsigned) {
    Logger::default_logger()->Warn("CreateOutputRaw is unimplemented");
    return nullptr;
}

GraphicsOutputTexture* GraphicsDeviceImpl::CreateOutputTexture(GraphicsScene*, unsigned, unsigned) {
    Logger::default_logger()->Warn("CreateOutputTexture is unimplemented");
    return nullptr;
}

GraphicsFilter* GraphicsDeviceImpl::CreateFilter(unsigned, unsigned) {
    Logger::default_logger()->Warn("CreateFilter is unimplemented");
    return nullptr;
}

GraphicsContext* GraphicsDeviceImpl::gs_context() {
    Logger::default_logger()->Warn("GraphicsDevice::gs_context is unimplemented");
    return nullptr;
}

// Takes no lock, so an EngineLock on a device that keeps this version excludes nobody.
void GraphicsDeviceImpl::EnterThreadContext() {
    Logger::default_logger()->Warn("GraphicsDevice::EnterThreadContext is unimplemented");
}

void GraphicsDeviceImpl::LeaveThreadContext() {
    Logger::default_logger()->Warn("GraphicsDevice::LeaveThreadContext is unimplemented");
}

// Loop calls this, OutputFrame and DrawDisplay on every pass, so each one left without an override
// logs a warning per frame.
void GraphicsDeviceImpl::HandleFilter() {
    Logger::default_logger()->Warn("HandleFilter is unimplemented");
}

void GraphicsDeviceImpl::OutputFrame(uint64_t, unsigned) {
    Logger::default_logger()->Warn("OutputFrame is unimplemented");
}

void GraphicsDeviceImpl::DrawDisplay() {
    Logger::default_logger()->Warn("DrawDisplay is unimplemented");
}
