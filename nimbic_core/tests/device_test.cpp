/*
 * Runs the generic graphics device on virtual time, so that its render loop can be checked to the
 * nanosecond without real waiting. The test device replaces the clock and the frame steps: the
 * loop calls OutputFrame, which records the pts, the count and the thread, then optionally
 * advances the clock or runs an action to simulate slow frames and rate changes. Tests start the
 * loop, block until enough output calls have arrived, stop it and then inspect the copy they got.
 * Separate tests cover the frame grid arithmetic, the render thread mark, the task queue and the
 * warnings of the generic factories.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/frame_clock.h"
#include "graphics/graphics_device_impl.h"
#include "recording_logger.h"

namespace {

// Frame lengths in nanoseconds, cut to whole numbers: 1,000,000,000 / 30 gives 33,333,333 and / 60
// gives 16,666,666. The expected values below are exact multiples of these.
constexpr uint64_t kD30 = 33333333;
constexpr uint64_t kD60 = 16666666;
// Virtual time starts well above zero, so a pts of 0 can be told apart from the start time of a
// real frame.
constexpr uint64_t kT0 = 5000000000ULL;

// Virtual time: sleeping jumps to the target, work advances the time explicitly.
class VirtualClock : public FrameClock {
  public:
    uint64_t NowNs() override { return now_.load(); }
    // Returns false without moving the time when the target has already passed. A target equal to
    // the current time still counts as reached.
    bool SleepToNs(uint64_t t) override {
        if (t < now_.load()) return false;
        now_.store(t);
        return true;
    }
    void Advance(uint64_t ns) { now_.fetch_add(ns); }

  private:
    std::atomic<uint64_t> now_{kT0};
};

// What one output step was asked to do, along with whether it ran on the device's own render
// thread.
struct OutputCall {
    uint64_t pts;
    unsigned count;
    bool on_render_thread;
};

// The generic device with frame steps that record what the render loop asks for.
class TestDevice : public GraphicsDeviceImpl {
  public:
    explicit TestDevice(VirtualClock* clock) : GraphicsDeviceImpl(clock), clock_(clock) {}
    // The render thread calls this class's overrides and uses its mutex and vectors, so it has to
    // be stopped here, before those members are destroyed. Leaving it to the base class destructor
    // would be too late.
    ~TestDevice() override { Stop(); }

    // Work done inside the output step of the frame with that index (0-based): ns of virtual time.
    std::map<size_t, uint64_t> work;
    // Called inside the output step of the frame with that index.
    std::map<size_t, std::function<void()>> actions;

    uint64_t TickSource(uint64_t t, uint64_t last) override {
        // Times are written relative to kT0, so t = kT0 + 33333333 with last = kT0 gives "tick
        // 33333333 0". A last of 0 is kept as 0, since subtracting kT0 would wrap around.
        Trace("tick " + std::to_string(t - kT0) + " " + std::to_string(last ? last - kT0 : 0));
        return GraphicsDeviceImpl::TickSource(t, last);
    }
    void HandleFilter() override { Trace("filter"); }
    void DrawDisplay() override { Trace("display"); }
    void OutputFrame(uint64_t pts, unsigned count) override {
        size_t index;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Pushes directly and does not call Trace, which would lock the same non-recursive
            // mutex a second time.
            if (steps_.size() < kMaxSteps) steps_.push_back("output");
            // Taken before the push, so the first call has index 0 and matches the keys of work
            // and actions.
            index = calls_.size();
            calls_.push_back(OutputCall{pts, count, IsInternalRenderThread()});
        }
        cond_.notify_all();
        // Both maps are read outside the mutex, so tests change them before Start or after Stop.
        // Running the action unlocked also keeps a waiting test from being held up by it.
        if (auto it = work.find(index); it != work.end()) clock_->Advance(it->second);
        if (auto it = actions.find(index); it != actions.end()) it->second();
    }

    // Blocks with no time limit until at least n calls exist. The result is a copy that can be
    // read while the loop goes on, and it may hold more than n entries. With n = 0 it returns at
    // once with whatever has been recorded.
    std::vector<OutputCall> WaitForCalls(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait(lock, [&] { return calls_.size() >= n; });
        return calls_;
    }

    std::vector<std::string> steps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return steps_;
    }

  private:
    void Trace(std::string step) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Keeps the earliest steps and drops later ones once the limit is reached. The recorded
        // output calls are not limited in this way.
        if (steps_.size() < kMaxSteps) steps_.push_back(std::move(step));
    }

    static constexpr size_t kMaxSteps = 64;  // the loop spins on virtual time until stopped
    VirtualClock* clock_;
    std::vector<std::string> steps_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<OutputCall> calls_;
};

TEST(DeviceFrameTimingTest, LateFrameCountIsComputedOnTheGrid) {
    struct Case {
        uint64_t start, duration, now, next;
        uint32_t count;
    } cases[] = {
        {0, kD30, 100000000, 3 * kD30, 3},  // a 100 ms frame spans three intervals
        {0, kD30, kD30 + 1, kD30, 1},       // just late: one interval
        {0, kD30, 2 * kD30, 2 * kD30, 2},   // exactly two
        {kT0, kD30, kT0 + 99999998, kT0 + 2 * kD30, 2},
        {kT0, kD30, kT0 + 5, kT0 + kD30, 1},  // max(late, d) keeps at least one interval
    };
    // The fourth case sits one nanosecond below the third grid point: 99,999,998 / 33,333,333 is
    // 2, where 99,999,999 would give 3.
    for (const Case& c : cases) {
        uint32_t count = 0;
        EXPECT_EQ(GraphicsDeviceImpl::NextFrameStart(c.start, c.duration, c.now, &count), c.next) << c.now;
        EXPECT_EQ(count, c.count) << c.now;
    }
}

TEST(DeviceRenderThreadTest, OnTimeAndLateFramesReachTheOutputs) {
    ScopedRecordingLogger rec;
    VirtualClock clock;
    TestDevice device(&clock);
    // Set before Start because the render thread reads the map without a lock.
    device.work[2] = 100000000;  // the third frame takes 100 ms
    EXPECT_EQ(device.fps(), 30u);
    ASSERT_TRUE(device.Start());
    // The refused second call leaves the running loop alone and logs nothing, as the count of one
    // starting message confirms below.
    EXPECT_FALSE(device.Start());  // one thread
    const std::vector<OutputCall> calls = device.WaitForCalls(6);
    device.Stop();

    // Each frame's outputs get the previous frame's start and the intervals it spanned.
    EXPECT_EQ(calls[0].pts, 0u);
    EXPECT_EQ(calls[0].count, 0u);  // the first frame of a fresh loop has none
    EXPECT_EQ(calls[1].pts, kT0);
    EXPECT_EQ(calls[1].count, 1u);
    EXPECT_EQ(calls[2].pts, kT0 + kD30);
    EXPECT_EQ(calls[2].count, 1u);
    // This call describes the slow frame with index 2: its own start, and the three intervals it
    // took.
    EXPECT_EQ(calls[3].pts, kT0 + 2 * kD30);
    EXPECT_EQ(calls[3].count, 3u);            // 100,000,000 div 33,333,333
    EXPECT_EQ(calls[4].pts, kT0 + 5 * kD30);  // the late frame's start plus 3 intervals
    EXPECT_EQ(calls[4].count, 1u);
    EXPECT_EQ(calls[5].pts, kT0 + 6 * kD30);
    for (const OutputCall& call : calls)
        EXPECT_TRUE(call.on_render_thread);
    // The mark belongs to the render thread, so the test thread does not see itself as that thread
    // even though it started the device.
    EXPECT_FALSE(device.IsInternalRenderThread());

    EXPECT_EQ(rec->Count("starting graphics render thread"), 1u);
    EXPECT_EQ(rec->Count("graphics render thread stoped"), 1u);

    // Stopped: Start runs a fresh loop again. The first run may have gone on past the six calls before
    // it stopped, so the second run's calls begin after everything recorded so far.
    device.work.clear();
    // Recorded calls are kept across runs. Waiting for zero calls is a way to read their current
    // number under the lock.
    const size_t first_run = device.WaitForCalls(0).size();
    ASSERT_TRUE(device.Start());
    const std::vector<OutputCall> again = device.WaitForCalls(first_run + 2);
    device.Stop();
    // The fresh loop begins without a previous frame again, although the virtual clock carries on
    // from where the first run left it.
    EXPECT_EQ(again[first_run].pts, 0u);
    EXPECT_EQ(again[first_run].count, 0u);
}

TEST(DeviceRenderThreadTest, StatisticsReportFramesPerScheduledSecond) {
    ScopedRecordingLogger rec;
    VirtualClock clock;
    TestDevice device(&clock);
    ASSERT_TRUE(device.Start());
    // Forty frames are enough for at least one report, which needs 31: 30 * 33,333,333 is
    // 999,999,990 and falls just short of a second, while 31 frames make 1,033,333,323 ns.
    device.WaitForCalls(40);
    device.Stop();
    // 31 frames of 33,333,333 ns reach one scheduled second.
    EXPECT_GE(rec->Count("30.00 fps"), 1u);
    for (const auto& [level, text] : rec->lines()) {
        if (text.find("fps") != std::string::npos) {
            // The rate is frames divided by the scheduled time they cover, 31 / 1.033333323, and
            // so prints as 30.00 in each report.
            EXPECT_EQ(text, "[Nimbic] 30.00 fps");
        }
    }
}

TEST(DeviceRenderThreadTest, NewRateTakesEffectAfterTheCurrentFrame) {
    ScopedRecordingLogger rec;
    VirtualClock clock;
    TestDevice device(&clock);
    // Runs on the render thread in the middle of the output step of frame index 3, so the rate
    // changes while a frame is under way.
    device.actions[3] = [&] { device.SetFps(60); };
    ASSERT_TRUE(device.Start());
    const std::vector<OutputCall> calls = device.WaitForCalls(9);
    device.Stop();
    EXPECT_EQ(device.fps(), 60u);
    // Each call carries the start of the frame before it, so this difference is the length of
    // frame index 0. The pts of calls[0] is 0 and cannot be used for a difference.
    EXPECT_EQ(calls[2].pts - calls[1].pts, kD30);
    EXPECT_EQ(calls[3].pts - calls[2].pts, kD30);
    // Frame 4 still ran at 30 fps; from frame 5 on the frames are 16,666,666 ns apart.
    for (size_t i = 6; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].pts - calls[i - 1].pts, kD60) << i;
}

TEST(DeviceRenderThreadTest, StopWithoutStartDoesNothing) {
    ScopedRecordingLogger rec;
    VirtualClock clock;
    {
        TestDevice device(&clock);
        // Stop is called here and again by the destructor, with no thread to stop either time. The
        // inner block makes the destructor run before the log is checked.
        device.Stop();
        device.SetFps(0);  // refused
        EXPECT_EQ(device.fps(), 30u);
    }
    EXPECT_TRUE(rec->lines().empty());
}

TEST(DeviceThreadMarkTest, MarkIsPerThread) {
    VirtualClock clock;
    TestDevice device(&clock);
    EXPECT_FALSE(device.IsInternalRenderThread());
    // Marks the calling thread as the render thread without starting the loop; UninitThreadContext
    // takes the mark away again.
    EXPECT_TRUE(device.InitThreadContext());
    EXPECT_TRUE(device.IsInternalRenderThread());
    // Starts as true so that the expected false can only come from the other thread's answer.
    bool other = true;
    std::thread t([&] { other = device.IsInternalRenderThread(); });
    t.join();
    EXPECT_FALSE(other);
    device.UninitThreadContext();
    EXPECT_FALSE(device.IsInternalRenderThread());
}

// Shared by the queue tests. The order is written without a lock, which works because the tasks
// using it run on the thread that calls DoTask.
struct TaskLog {
    std::vector<int> order;
    GraphicsDevice* device = nullptr;
};

// Passed through the queue as a plain pointer, so it has to stay alive until the task has run.
struct TaskArg {
    TaskLog* log;
    int id;
};

void RecordTask(void* p) {
    auto* arg = static_cast<TaskArg*>(p);
    arg->log->order.push_back(arg->id);
}

// Has static storage because the queue keeps its address after QueueingTask has returned. The log
// is filled in at that moment, and id 99 sets the late task apart from the others.
TaskArg g_late_task{nullptr, 99};

void QueueingTask(void* p) {
    auto* arg = static_cast<TaskArg*>(p);
    arg->log->order.push_back(arg->id);
    g_late_task.log = arg->log;
    // Called while DoTask is still running this task, so the device has to accept new tasks at
    // that point.
    arg->log->device->QueueTask(&RecordTask, &g_late_task);
}

TEST(DeviceTaskQueueTest, TasksRunOnceInQueueOrder) {
    VirtualClock clock;
    TestDevice device(&clock);
    TaskLog log;
    log.device = &device;
    TaskArg args[3] = {{&log, 0}, {&log, 1}, {&log, 2}};
    for (TaskArg& arg : args) {
        // Each task is queued from a thread of its own, but the join makes the threads run one
        // after another, so the expected order is certain.
        std::thread t([&] { device.QueueTask(&RecordTask, &arg); });
        t.join();
    }
    device.DoTask();
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2}));
    // Tasks leave the queue when they run, so a second DoTask finds nothing and the size stays at
    // 3.
    device.DoTask();
    EXPECT_EQ(log.order.size(), 3u);

    // A task queued by a running task waits for the next DoTask.
    TaskArg queuing{&log, 3};
    device.QueueTask(&QueueingTask, &queuing);
    device.DoTask();
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3}));
    device.DoTask();
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 99}));
}

TEST(DeviceTaskQueueTest, ConcurrentQueueingAndTheRenderLoopRunEveryTaskOnce) {
    ScopedRecordingLogger rec;
    VirtualClock clock;
    // Declared outside the block so that it outlives the device and every task that points to it.
    std::atomic<int> runs{0};
    {
        TestDevice device(&clock);
        ASSERT_TRUE(device.Start());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    // A lambda without captures converts to the function pointer that the queue
                    // takes, so the counter travels as the void pointer argument.
                    device.QueueTask([](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }, &runs);
                }
            });
        }
        for (auto& t : threads)
            t.join();
        // Comes after the joins, so no task can be queued behind the loop's last DoTask. Four
        // threads with 100 tasks each give 400 runs.
        device.Stop();  // the loop's last DoTask runs what is left
    }
    EXPECT_EQ(runs.load(), 400);
}

TEST(DevicePlaceholderTest, GenericFactoriesWarnAndAnswerNull) {
    ScopedRecordingLogger rec;
    GraphicsDeviceImpl device;
    // Init fails without a warning, so the expected texts begin with AddShader. The native_obj and
    // TickSource calls further down are silent as well.
    EXPECT_FALSE(device.Init());
    EXPECT_FALSE(device.AddShader("a", "b", "c"));
    EXPECT_EQ(device.CreateView(InternalWindowInfo{}, 1, 1), nullptr);
    EXPECT_EQ(device.CreateScene(1, 1), nullptr);
    EXPECT_EQ(device.CreateTexture(GraphicsFrame()), nullptr);
    EXPECT_EQ(device.CreateTexture(GRAPHICS_FORMAT_RGBA, 1, 1), nullptr);
    // The cast picks the overload that takes a void pointer.
    EXPECT_EQ(device.CreateTexture(static_cast<void*>(nullptr)), nullptr);
    EXPECT_EQ(device.CreateTextureExternal(), nullptr);
    EXPECT_EQ(device.CreateConstantBuffer(16, nullptr), nullptr);
    EXPECT_EQ(device.CreateDuplicator("x"), nullptr);
    EXPECT_EQ(device.CreateOutputRaw(nullptr, 1, 1), nullptr);
    EXPECT_EQ(device.CreateOutputTexture(nullptr, 1, 1), nullptr);
    EXPECT_EQ(device.CreateFilter(1, 1), nullptr);
    EXPECT_EQ(device.gs_context(), nullptr);
    device.EnterThreadContext();
    device.LeaveThreadContext();
    device.HandleFilter();
    device.OutputFrame(0, 1);
    device.DrawDisplay();
    EXPECT_EQ(device.native_obj(), nullptr);
    // The generic version hands back its first argument and ignores the second.
    EXPECT_EQ(device.TickSource(42, 7), 42u);
    const char* texts[] = {"AddShader is unimplemented",
                           "CreateView is unimplemented",
                           "CreateScene is unimplemented",
                           "CreateTexture(frame) is unimplemented",
                           "CreateTexture(format, width, height) is unimplemented",
                           "CreateTexture(void *iosurface) is unimplemented",
                           "CreateTextureExternal is unimplemented",
                           "CreateConstantBuffer is unimplemented",
                           "CreateDuplicator is unimplemented",
                           "CreateOutputRaw is unimplemented",
                           "CreateOutputTexture is unimplemented",
                           "CreateFilter is unimplemented",
                           "GraphicsDevice::gs_context is unimplemented",
                           "GraphicsDevice::EnterThreadContext is unimplemented",
                           "GraphicsDevice::LeaveThreadContext is unimplemented",
                           "HandleFilter is unimplemented",
                           "OutputFrame is unimplemented",
                           "DrawDisplay is unimplemented"};
    const auto lines = rec->lines();
    // Has to stop the test on a mismatch, because the loop uses the number of lines to index the
    // text array.
    ASSERT_EQ(lines.size(), std::size(texts));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, Logger::Level::Warn);
        EXPECT_EQ(lines[i].second, std::string("[Nimbic] ") + texts[i]);
    }
}

}  // namespace
