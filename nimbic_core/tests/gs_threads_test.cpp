// The C interface driven as the application drives it: a render thread runs the frame steps with a draw
// hook and a raw output while the UI thread edits the scene, creates textures, and creates and destroys
// attached views and filters; a scene shared by a view and another thread's output; the UI thread's wait
// for the engine lock while an export runs its steps back to back; views resized while they draw. Run
// under TSan and ASan to catch races and use after free.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "graphics/gs_c_api.h"
#include "graphics/opengl/gl_api.h"

namespace {

bool g_device = false;

// The process-wide device, made once by the UI thread before any other thread uses the media core.
class DeviceEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { g_device = createGsDevice(); }
    void TearDown() override { destroyGsDevice(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

class GsThreadsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(g_device) << "no EGL context on this machine"; }
};

std::atomic<int> g_hook_calls{0};
std::atomic<int> g_frames{0};

void Hook(void* view) {
    ++g_hook_calls;
    void* scene = gsViewGetScene(view);
    if (scene) {
        uint32_t w = 0;
        uint32_t h = 0;
        gsSceneGetSize(scene, &w, &h);
        const float k = gsViewGetPreviewScale(view);
        gsViewDrawScene(view, static_cast<uint32_t>(static_cast<float>(w) * k),
                        static_cast<uint32_t>(static_cast<float>(h) * k));
        void* items[8] = {};
        const uint32_t n = gsSceneGetItems(scene, items, 8);
        if (gsContextBindShader("rgba")) {
            for (uint32_t i = 0; i < n; ++i) {
                float x = 0;
                float y = 0;
                gsItemGetPos(items[i], &x, &y);
                gsContextDrawRect(x * k, y * k, 4, 4, 0, 64, 36);
            }
            gsContextUnbindShader();
        }
        for (uint32_t i = 0; i < n; ++i)
            destroyGsItem(items[i]);
        destroyGsScene(scene);
    }
    destroyGsView(view);
}

void OnFrame(const uint8_t* y, int32_t, const uint8_t* uv, int32_t, uint32_t, uint32_t, int64_t) {
    if (y && uv) ++g_frames;
}

void* WhiteTexture() {
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                               255, 255, 255, 255, 255, 255, 255, 255};
    return createGsTexture(white, 8, 0, 2, 2);
}

TEST_F(GsThreadsTest, UiEditsWhileTheRenderThreadDraws) {
    void* scene = createGsScene(128, 72);
    void* view = createGsView(64, 36, nullptr, nullptr);
    gsViewSetScene(view, scene);
    gsViewAttach(view);
    void* output = createGsOutputRaw(scene, 64, 36);

    constexpr int kFrames = 40;
    std::atomic<bool> started{false};
    std::atomic<bool> output_started{false};
    // Render thread: the preview thread's tick, owning the hook while it runs; it starts the output, whose
    // frames its own steps deliver.
    std::thread render([&] {
        gsDeviceInitThreadContext();
        output_started = gsOutputRawStart(output, &OnFrame);
        gsViewSetDrawFunction(&Hook);
        started = true;
        for (int i = 0; i < kFrames; ++i) {
            gsDeviceEnter();
            gsDeviceHandleFilter();
            gsDeviceOutputFrame(static_cast<uint64_t>(i), 1);
            gsDeviceDrawDisplay();
            gsDeviceLeave();
        }
        gsViewSetDrawFunction(nullptr);
        gsDeviceUninitThreadContext();
    });
    while (!started)
        std::this_thread::yield();

    // UI thread: items come and go, textures are made here, views and filters are destroyed attached.
    std::vector<void*> items;
    for (int i = 0; i < 30; ++i) {
        void* texture = WhiteTexture();
        void* item = createGsItem(16, 16);
        void* slots[4] = {texture, nullptr, nullptr, nullptr};
        gsItemSetTexture(item, slots);
        destroyGsTexture(texture);
        gsItemSetShader(item, "rgba");
        gsItemSetZValue(item, 30 - i);
        gsDeviceEnter();
        gsSceneAddItem(scene, item);
        gsItemSetPos(item, static_cast<float>(i), static_cast<float>(-i));
        gsSceneSortItem(scene);
        gsDeviceLeave();
        items.push_back(item);
        if (i % 3 == 2) {
            gsSceneRemoveItem(scene, items.front());
            destroyGsItem(items.front());
            items.erase(items.begin());
        }

        void* extra = createGsView(32, 18, nullptr, nullptr);
        gsViewSetScene(extra, scene);
        gsViewAttach(extra);
        void* filter = createGsFilter(32, 32);
        gsFilterSetGsItem(filter, items.back());
        gsFilterAttach(filter);
        void* filtered = gsFilterGetOutputTexture(filter);
        std::this_thread::yield();
        destroyGsView(extra);     // still attached
        destroyGsFilter(filter);  // still attached, its output texture still held
        destroyGsTexture(filtered);
    }
    render.join();
    EXPECT_TRUE(output_started.load());
    EXPECT_EQ(g_frames.load(), kFrames);
    EXPECT_GE(g_hook_calls.load(), kFrames);

    for (void* item : items)
        destroyGsItem(item);
    gsOutputRawStop(output);
    destroyGsOutputRaw(output);
    gsViewDetach(view);
    destroyGsView(view);
    destroyGsScene(scene);
}

void* SolidTexture(uint8_t r, uint8_t g, uint8_t b) {
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        bytes[i] = r;
        bytes[i + 1] = g;
        bytes[i + 2] = b;
        bytes[i + 3] = 255;
    }
    return createGsTexture(bytes, 8, 0, 2, 2);
}

// A scene of that size with one item filling it (held by the scene); *item receives the item.
void* FilledScene(uint32_t width, uint32_t height, void* texture, void** item_out = nullptr) {
    void* scene = createGsScene(width, height);
    void* item = createGsItem(static_cast<float>(width), static_cast<float>(height));
    void* slots[4] = {texture, nullptr, nullptr, nullptr};
    gsItemSetTexture(item, slots);
    gsItemSetShader(item, "rgba");
    gsSceneAddItem(scene, item);
    if (item_out) *item_out = item;
    destroyGsItem(item);
    return scene;
}

std::atomic<int> g_centre_luma{-1};

void OnFrameCentre(const uint8_t* y, int32_t stride_y, const uint8_t*, int32_t, uint32_t width,
                   uint32_t height, int64_t) {
    g_centre_luma = y[static_cast<size_t>(height / 2) * static_cast<size_t>(stride_y) + width / 2];
}

// Both threads leave it together, so their work overlaps.
class StartLine {
  public:
    void Wait() {
        arrived_.fetch_add(1);
        while (arrived_.load() < 2)
            std::this_thread::yield();
    }

  private:
    std::atomic<int> arrived_{0};
};

// A view on the UI thread and an output on an export thread start and stop using one scene at the same
// time. While one of them still uses it, the scene is drawn: never counted as used but unregistered, which
// would freeze its picture.
TEST_F(GsThreadsTest, SceneSharedByAViewAndAnotherThreadsOutputStaysDrawn) {
    void* red = SolidTexture(255, 0, 0);
    void* green = SolidTexture(0, 255, 0);
    void* item = nullptr;
    void* scene = FilledScene(16, 16, red, &item);
    void* view = createGsView(16, 16, nullptr, nullptr);
    int stale = 0;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        // Even rounds: the view lets go while the output arrives; odd rounds: the other way round.
        const bool view_leaves = round % 2 == 0;
        void* output = view_leaves ? nullptr : createGsOutputRaw(scene, 16, 16);
        if (view_leaves) gsViewSetScene(view, scene);
        StartLine line;
        std::thread exporter([&] {
            line.Wait();
            if (view_leaves) {
                output = createGsOutputRaw(scene, 16, 16);
            } else {
                destroyGsOutputRaw(output);
                output = nullptr;
            }
        });
        line.Wait();
        gsViewSetScene(view, view_leaves ? nullptr : scene);
        exporter.join();

        // One user is left; a frame now shows the scene's current picture.
        const bool is_red = (round / 2) % 2 == 0;
        void* slots[4] = {is_red ? red : green, nullptr, nullptr, nullptr};
        gsItemSetTexture(item, slots);
        void* probe = createGsOutputRaw(scene, 16, 16);
        g_centre_luma = -1;
        if (!gsOutputRawStart(probe, &OnFrameCentre)) ADD_FAILURE() << "start refused";
        gsDeviceOutputFrame(0, 1);
        destroyGsOutputRaw(probe);
        stale += std::abs(g_centre_luma.load() - (is_red ? 63 : 173)) > 2;
        destroyGsOutputRaw(output);
        gsViewSetScene(view, nullptr);
    }
    EXPECT_EQ(stale, 0) << "of " << kRounds << " rounds";
    destroyGsView(view);
    destroyGsScene(scene);
    destroyGsTexture(red);
    destroyGsTexture(green);
}

void IgnoreFrame(const uint8_t*, int32_t, const uint8_t*, int32_t, uint32_t, uint32_t, int64_t) {}

// While an export runs its frame steps back to back, the UI thread asks for the engine lock now and then:
// it gets it after at most the step in progress and the one that may have begun before it asked, never
// after a run of steps that the loop took back at once.
TEST_F(GsThreadsTest, UiWaitsForTheEngineLockAtMostAStepWhileAnExportRuns) {
    void* texture = SolidTexture(200, 100, 50);
    void* scene = FilledScene(320, 180, texture);
    void* output = createGsOutputRaw(scene, 320, 180);
    std::atomic<uint64_t> steps{0};
    std::atomic<bool> stop{false};
    std::thread exporter([&] {
        gsDeviceInitThreadContext();
        if (!gsOutputRawStart(output, &IgnoreFrame)) ADD_FAILURE() << "start refused";
        for (uint64_t pts = 0; !stop.load(); pts += 33333) {
            gsDeviceEnter();
            steps.fetch_add(1);
            gsDeviceHandleFilter();
            gsDeviceOutputFrame(pts, 1);
            gsDeviceLeave();
        }
        gsOutputRawStop(output);
        gsDeviceUninitThreadContext();
    });
    while (steps.load() < 3)
        std::this_thread::yield();
    uint64_t worst = 0;
    for (int attempt = 0; attempt < 30; ++attempt) {
        const uint64_t asked = steps.load();
        gsDeviceEnter();
        worst = std::max(worst, steps.load() - asked);
        gsDeviceLeave();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    exporter.join();
    EXPECT_LE(worst, 2u) << "export steps begun while the UI thread waited";
    destroyGsOutputRaw(output);
    destroyGsScene(scene);
    destroyGsTexture(texture);
}

std::atomic<int> g_presented{0};
std::atomic<int> g_misfits{0};

// Draws the scene as the preview does: its size times the preview scale, centred.
void FitHook(void* view) {
    void* scene = gsViewGetScene(view);
    if (scene) {
        uint32_t w = 0;
        uint32_t h = 0;
        gsSceneGetSize(scene, &w, &h);
        const float k = gsViewGetPreviewScale(view);
        gsViewDrawScene(view, static_cast<uint32_t>(static_cast<float>(w) * k),
                        static_cast<uint32_t>(static_cast<float>(h) * k));
        destroyGsScene(scene);
    }
    destroyGsView(view);
}

// The presented picture is bound for reading: with a scene that fits the view exactly, its corner is the
// scene's white, never the view's black background.
void CheckCorner(void*, void*) {
    uint8_t pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    ++g_presented;
    if (pixel[0] < 200 || pixel[1] < 200 || pixel[2] < 200) ++g_misfits;
}

// The window is resized while the preview thread draws: every presented picture is fitted to the view it
// was drawn into (size, render texture and preview scale change together).
TEST_F(GsThreadsTest, ViewResizedWhileThePreviewDrawsPresentsFittedPictures) {
    void* texture = SolidTexture(255, 255, 255);
    void* scene = FilledScene(64, 36, texture);
    void* view = createGsView(64, 36, &CheckCorner, nullptr);
    gsViewSetPreviewPadding(view, 0.0f);
    gsViewSetScene(view, scene);
    gsViewAttach(view);
    constexpr int kFrames = 150;
    std::atomic<bool> done{false};
    std::thread preview([&] {
        gsDeviceInitThreadContext();
        gsViewSetDrawFunction(&FitHook);
        for (int i = 0; i < kFrames; ++i) {
            gsDeviceEnter();
            gsDeviceHandleFilter();
            gsDeviceOutputFrame(0, 1);
            gsDeviceDrawDisplay();
            gsDeviceLeave();
        }
        gsViewSetDrawFunction(nullptr);
        gsDeviceUninitThreadContext();
        done = true;
    });
    const uint32_t sizes[][2] = {{64, 36}, {128, 72}, {96, 54}, {32, 18}};
    for (int i = 0; !done.load(); ++i) {
        gsViewSetSize(view, sizes[i % 4][0], sizes[i % 4][1]);
        std::this_thread::yield();
    }
    preview.join();
    EXPECT_EQ(g_presented.load(), kFrames);
    EXPECT_EQ(g_misfits.load(), 0) << "of " << kFrames << " pictures";
    gsViewDetach(view);
    destroyGsView(view);
    destroyGsScene(scene);
    destroyGsTexture(texture);
}

}  // namespace
