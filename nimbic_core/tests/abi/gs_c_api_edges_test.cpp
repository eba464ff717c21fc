// The graphics families of libnimbic_export.so at their edges, through the C interface as the UI binds
// it: texture strides and buffers that end at a page, an item listed by two scenes, a texture on two
// units, output pools across restarts, sizes beyond the GL limits, odd NV12 sizes, and outputs that
// belong to the thread that started them.

#include <condition_variable>
#include <thread>

#include "gs_c_api_harness.h"

namespace {

class GsCApiEdgesTest : public GsCApiTest {
  protected:
    // A scene of that size holding one item that fills it, showing `texture`; the scene holds the item.
    void* FilledScene(uint32_t width, uint32_t height, void* texture) {
        void* scene = api_.createGsScene(width, height);
        void* item = TexturedItem(static_cast<float>(width), static_cast<float>(height), texture);
        api_.gsSceneAddItem(scene, item);
        api_.destroyGsItem(item);
        return scene;
    }
};

std::thread::id g_delivered_on;

void OnFrameRecordingThread(const uint8_t* y, int32_t stride_y, const uint8_t* uv, int32_t stride_uv,
                            uint32_t width, uint32_t height, int64_t pts) {
    g_delivered_on = std::this_thread::get_id();
    OnFrame(y, stride_y, uv, stride_uv, width, height, pts);
}

// Steps taken in turn by two threads: each waits for its turn, runs it, and hands over.
class Turns {
  public:
    void Wait(int turn) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return turn_ == turn; });
    }
    void Pass() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++turn_;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int turn_ = 0;
};

// An output belongs to the thread that started it: another thread's output step (the preview's) neither
// renders nor delivers it; its own thread's step (the export's) does, once.
TEST_F(GsCApiEdgesTest, OutputStepsRunOnlyTheCallingThreadsOutputs) {
    NB_FN(bool, gsDeviceInitThreadContext, void);
    NB_FN(void, gsDeviceUninitThreadContext, void);
    void* scene = FilledScene(64, 36, Solid(2, 2, kWhite));
    void* output = api_.createGsOutputRaw(scene, 64, 36);
    Turns turns;
    bool started = false;
    std::thread::id exporter;
    std::thread exporting([&] {
        exporter = std::this_thread::get_id();
        gsDeviceInitThreadContext();
        started = api_.gsOutputRawStart(output, &OnFrameRecordingThread);
        turns.Pass();  // 0 -> 1: the preview's step
        turns.Wait(2);
        api_.gsDeviceHandleFilter();
        api_.gsDeviceOutputFrame(33333, 1);
        gsDeviceUninitThreadContext();
    });
    turns.Wait(1);
    ASSERT_TRUE(started);
    api_.gsDeviceHandleFilter();
    api_.gsDeviceOutputFrame(0, 1);
    EXPECT_TRUE(g_frames.empty());
    turns.Pass();  // 1 -> 2: the export's step
    exporting.join();
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_EQ(g_frames[0].pts, 33333);
    EXPECT_EQ(g_delivered_on, exporter);
    EXPECT_NEAR(g_frames[0].Y(18, 32), 235, 1);

    // Started again here, the output is this thread's.
    ASSERT_TRUE(api_.gsOutputRawStart(output, &OnFrameRecordingThread));
    api_.gsDeviceOutputFrame(66666, 1);
    ASSERT_EQ(g_frames.size(), 2u);
    EXPECT_EQ(g_delivered_on, std::this_thread::get_id());
    api_.destroyGsOutputRaw(output);
    api_.destroyGsScene(scene);
}

}  // namespace
