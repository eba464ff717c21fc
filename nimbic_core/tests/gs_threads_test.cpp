// The C interface driven as the application drives it: a render thread runs the frame steps with a draw
// hook and a raw output while the UI thread edits the scene, creates textures, and creates and destroys
// attached views and filters. Run under TSan and ASan to catch races and use after free.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "graphics/gs_c_api.h"

namespace {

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

TEST(GsThreadsTest, UiEditsWhileTheRenderThreadDraws) {
    ASSERT_TRUE(createGsDevice()) << "no EGL context on this machine";
    void* scene = createGsScene(128, 72);
    void* view = createGsView(64, 36, nullptr, nullptr);
    gsViewSetScene(view, scene);
    gsViewAttach(view);
    void* output = createGsOutputRaw(scene, 64, 36);
    ASSERT_TRUE(gsOutputRawStart(output, &OnFrame));

    constexpr int kFrames = 40;
    std::atomic<bool> started{false};
    // Render thread: the preview thread's tick, owning the hook while it runs.
    std::thread render([&] {
        gsDeviceInitThreadContext();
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
    EXPECT_EQ(g_frames.load(), kFrames);
    EXPECT_GE(g_hook_calls.load(), kFrames);

    for (void* item : items)
        destroyGsItem(item);
    gsOutputRawStop(output);
    destroyGsOutputRaw(output);
    gsViewDetach(view);
    destroyGsView(view);
    destroyGsScene(scene);
    destroyGsDevice();
}

}  // namespace
