// The graphics families of libnimbic_export.so as the UI sees them: the library is opened with dlopen from
// this program's own folder and every function is bound by name. Runs on the machine's EGL (Mesa's
// software renderer under scripts/test.sh).

#include <array>

#include "gs_c_api_harness.h"

namespace {

TEST_F(GsCApiTest, DeviceCreationLogsAndIsCreatedOnce) {
    EXPECT_TRUE(g_log.Has(40, "createGsDevice"));
    EXPECT_TRUE(g_log.Has(10, "device create success"));
    // The limited-range BT.709 matrix the context logs at creation.
    EXPECT_TRUE(g_log.Has(40, " 1.164384,  0.000000,  1.792741, -0.972945"));
    EXPECT_NE(g_device_after_first, nullptr);

    EXPECT_TRUE(api_.createGsDevice());
    auto** device = static_cast<void**>(dlsym(Library(), "app_default_device"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(*device, g_device_after_first);

    auto* glsl_src = static_cast<const char**>(dlsym(Library(), "glsl_src"));
    ASSERT_NE(glsl_src, nullptr);
    const char* names[] = {"rgba", "to_bgra", "to_y", "to_uv", "to_u", "to_v"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_STREQ(glsl_src[row * 3], names[row]);
        EXPECT_NE(glsl_src[row * 3 + 1], nullptr);
        EXPECT_NE(glsl_src[row * 3 + 2], nullptr);
    }
}

TEST_F(GsCApiTest, WhiteSceneThroughRawNv12Output) {
    void* scene = api_.createGsScene(1920, 1080);
    void* item = TexturedItem(1920, 1080, Solid(2, 2, kWhite));
    api_.gsSceneAddItem(scene, item);
    api_.destroyGsItem(item);  // the scene keeps its own reference
    void* output = api_.createGsOutputRaw(scene, 1280, 720);
    api_.destroyGsScene(scene);  // the output keeps the scene
    ASSERT_TRUE(api_.gsOutputRawStart(output, &OnFrame));

    api_.gsDeviceHandleFilter();
    api_.gsDeviceOutputFrame(33333, 1);
    ASSERT_EQ(g_frames.size(), 1u);
    const Nv12& frame = g_frames.front();
    EXPECT_EQ(frame.width, 1280u);
    EXPECT_EQ(frame.height, 720u);
    EXPECT_EQ(frame.stride_y, 1280);
    EXPECT_EQ(frame.stride_uv, 1280);
    EXPECT_EQ(frame.pts, 33333);
    int off = 0;
    for (uint32_t row = 0; row < 720; ++row) {
        for (uint32_t col = 0; col < 1280; ++col)
            off += std::abs(frame.Y(row, col) - 235) > 1;
    }
    for (uint32_t row = 0; row < 360; ++row) {
        for (uint32_t col = 0; col < 640; ++col)
            off += std::abs(frame.U(row, col) - 128) > 1 || std::abs(frame.V(row, col) - 128) > 1;
    }
    EXPECT_EQ(off, 0);

    // A count of 0 draws the scenes and delivers nothing.
    api_.gsDeviceOutputFrame(66666, 0);
    EXPECT_EQ(g_frames.size(), 1u);
    api_.gsOutputRawStop(output);
    api_.gsDeviceOutputFrame(99999, 1);
    EXPECT_EQ(g_frames.size(), 1u);
    api_.destroyGsOutputRaw(output);
}

struct FitCase {
    uint32_t view_w, view_h, scene_w, scene_h;
    float user_scale;
    float scale;
};

class GsCApiFitTest : public GsCApiTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(GsCApiFitTest, PreviewScaleAndOffset) {
    const FitCase& c = GetParam();
    void* view = api_.createGsView(c.view_w, c.view_h, nullptr, nullptr);
    void* scene = api_.createGsScene(c.scene_w, c.scene_h);
    // Without scene: scale 0, offset (0, 0).
    EXPECT_EQ(api_.gsViewGetPreviewScale(view), 0.0f);
    api_.gsViewSetScene(view, scene);
    api_.gsViewSetUserScale(view, c.user_scale);
    EXPECT_NEAR(api_.gsViewGetPreviewScale(view), c.scale, 1e-6);
    float x = 1.0f;
    float y = 1.0f;
    api_.gsViewGetPreviewOffset(view, &x, &y);
    EXPECT_EQ(x, -0.5f * static_cast<float>(c.view_w));
    EXPECT_EQ(y, -0.5f * static_cast<float>(c.view_h));

    void* got = api_.gsViewGetScene(view);
    EXPECT_EQ(got, scene);
    api_.destroyGsScene(got);
    api_.destroyGsScene(scene);
    // The view still shows the scene after the creator let go of it.
    uint32_t w = 0;
    uint32_t h = 0;
    got = api_.gsViewGetScene(view);
    api_.gsSceneGetSize(got, &w, &h);
    EXPECT_EQ(w, c.scene_w);
    EXPECT_EQ(h, c.scene_h);
    api_.destroyGsScene(got);
    api_.destroyGsView(view);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GsCApiFitTest,
                         ::testing::Values(FitCase{1280, 720, 1920, 1080, 1.0f, 1270.0f / 1920.0f},
                                           FitCase{1280, 720, 1920, 1080, 2.0f, 2.0f * 1270.0f / 1920.0f},
                                           FitCase{800, 800, 1080, 1920, 1.0f, 790.0f / 1920.0f},
                                           FitCase{1280, 720, 720, 1280, 1.0f, 710.0f / 1280.0f}));

TEST_F(GsCApiTest, PreviewPaddingAppliesAtTheNextResize) {
    void* view = api_.createGsView(1280, 720, nullptr, nullptr);
    void* scene = api_.createGsScene(1920, 1080);
    api_.gsViewSetScene(view, scene);
    api_.gsViewSetPreviewPadding(view, 0.0f);
    EXPECT_NEAR(api_.gsViewGetPreviewScale(view), 1270.0f / 1920.0f, 1e-6);
    api_.gsViewSetSize(view, 640, 360);
    EXPECT_NEAR(api_.gsViewGetPreviewScale(view), 640.0f / 1920.0f, 1e-6);
    uint32_t w = 0;
    uint32_t h = 0;
    api_.gsViewGetSize(view, &w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 360u);
    api_.destroyGsScene(scene);
    api_.destroyGsView(view);
}

TEST_F(GsCApiTest, ItemsSortByZAndAreHandedOutUpToTheMaximum) {
    void* scene = api_.createGsScene(64, 64);
    const int32_t zs[] = {3, 1, 2, 1};
    void* items[4];
    for (int i = 0; i < 4; ++i) {
        items[i] = api_.createGsItem(10, 10);
        api_.gsItemSetZValue(items[i], zs[i]);
        api_.gsSceneAddItem(scene, items[i]);
    }
    api_.gsSceneAddItem(scene, items[0]);  // already held: nothing changes
    EXPECT_EQ(api_.gsSceneItemCount(scene), 4u);
    api_.gsSceneSortItem(scene);

    void* out[10] = {};
    ASSERT_EQ(api_.gsSceneGetItems(scene, out, 10), 4u);
    // Stable: the two z = 1 items keep their earlier order.
    EXPECT_EQ(out[0], items[1]);
    EXPECT_EQ(out[1], items[3]);
    EXPECT_EQ(out[2], items[2]);
    EXPECT_EQ(out[3], items[0]);
    for (int i = 0; i < 4; ++i)
        api_.destroyGsItem(out[i]);

    void* two[2] = {};
    EXPECT_EQ(api_.gsSceneGetItems(scene, two, 2), 2u);
    EXPECT_EQ(api_.gsItemGetZValue(two[0]), 1);
    EXPECT_EQ(api_.gsItemGetZValue(two[1]), 1);
    api_.destroyGsItem(two[0]);
    api_.destroyGsItem(two[1]);
    void* none[1] = {nullptr};
    EXPECT_EQ(api_.gsSceneGetItems(scene, none, 0), 0u);
    EXPECT_EQ(none[0], nullptr);

    // Removing an item the scene does not hold changes nothing; removing one drops it.
    void* stranger = api_.createGsItem(1, 1);
    api_.gsSceneRemoveItem(scene, stranger);
    EXPECT_EQ(api_.gsSceneItemCount(scene), 4u);
    api_.gsSceneRemoveItem(scene, items[2]);
    EXPECT_EQ(api_.gsSceneItemCount(scene), 3u);
    api_.destroyGsItem(stranger);

    // Hiding clears selected; showing again keeps it cleared.
    api_.gsItemSetSelected(items[0], true);
    api_.gsItemSetVisible(items[0], false);
    EXPECT_FALSE(api_.gsItemIsSelected(items[0]));
    api_.gsItemSetVisible(items[0], true);
    EXPECT_TRUE(api_.gsItemIsVisible(items[0]));
    EXPECT_FALSE(api_.gsItemIsSelected(items[0]));

    for (void* item : items)
        api_.destroyGsItem(item);
    api_.destroyGsScene(scene);
}

// Rows (or columns) of the picture where luma is white, as [first, last].
std::pair<int, int> WhiteSpan(const Nv12& frame, bool rows) {
    int first = -1;
    int last = -1;
    const uint32_t n = rows ? frame.height : frame.width;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t y = rows ? frame.Y(i, frame.width / 2) : frame.Y(frame.height / 2, i);
        if (y >= 200) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
    }
    return {first, last};
}

struct AspectCase {
    bool keep;
    float crop_w, crop_h;
    bool rows;  // measure along rows (letterbox) or columns (pillarbox)
    int first, last;
};

class GsCApiAspectTest : public GsCApiTest, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(GsCApiAspectTest, KeepAspectFitsThePictureInsideTheItem) {
    const AspectCase& c = GetParam();
    void* scene = api_.createGsScene(1000, 1000);
    void* item = TexturedItem(1000, 1000, Solid(16, 9, kWhite));
    api_.gsItemSetKeepAspect(item, c.keep);
    api_.gsItemSetCropSize(item, c.crop_w, c.crop_h);
    api_.gsSceneAddItem(scene, item);
    const Nv12 frame = RenderNv12(scene, 1000, 1000);
    ASSERT_EQ(frame.height, 1000u);
    const auto span = WhiteSpan(frame, c.rows);
    EXPECT_NEAR(span.first, c.first, 2);
    EXPECT_NEAR(span.second, c.last, 2);
    // Outside the picture the bars are black.
    if (c.first > 0) {
        EXPECT_EQ(c.rows ? frame.Y(10, 500) : frame.Y(500, 10), 16);
    }
    api_.destroyGsItem(item);
    api_.destroyGsScene(scene);
}

INSTANTIATE_TEST_SUITE_P(Fits, GsCApiAspectTest,
                         ::testing::Values(AspectCase{false, 0, 0, true, 0, 999},
                                           // 16:9 from texture slot 0: 1000 x 562.5, centred.
                                           AspectCase{true, 0, 0, true, 219, 780},
                                           AspectCase{true, 1920, 1080, true, 219, 780},
                                           // 9:16 crop: 562.5 x 1000, centred.
                                           AspectCase{true, 1080, 1920, false, 219, 780},
                                           // A crop with a zero side falls back to the texture.
                                           AspectCase{true, 0, 100, true, 219, 780}));

struct Presented {
    int calls = 0;
    void* user = nullptr;
    uintptr_t texture = 0;
    std::vector<uint8_t> pixel;
};

void OnPresent(void* user, void* texture) {
    auto* presented = static_cast<Presented*>(user);
    ++presented->calls;
    presented->user = user;
    presented->texture = reinterpret_cast<uintptr_t>(texture);
    presented->pixel.assign(4, 0);
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, presented->pixel.data());
}

TEST_F(GsCApiTest, ViewPresentsItsBackgroundAsBgra) {
    Presented presented;
    void* view = api_.createGsView(64, 36, &OnPresent, &presented);
    api_.gsViewSetBackground(view, 1.0f, 0.0f, 0.0f, 1.0f);
    api_.gsDeviceDrawDisplay();
    EXPECT_EQ(presented.calls, 0);  // not attached yet

    api_.gsViewAttach(view);
    api_.gsViewAttach(view);  // a second attach does nothing
    api_.gsDeviceDrawDisplay();
    ASSERT_EQ(presented.calls, 1);
    EXPECT_EQ(presented.user, &presented);
    EXPECT_NE(presented.texture, 0u);
    // Red in BGRA byte order.
    EXPECT_EQ(presented.pixel, (std::vector<uint8_t>{0, 0, 255, 255}));

    api_.gsViewSetBackground(view, 0.0f, 0.0f, 1.0f, 1.0f);
    api_.gsDeviceDrawDisplay();
    ASSERT_EQ(presented.calls, 2);
    EXPECT_EQ(presented.pixel, (std::vector<uint8_t>{255, 0, 0, 255}));

    api_.gsViewDetach(view);
    api_.gsDeviceDrawDisplay();
    EXPECT_EQ(presented.calls, 2);
    api_.destroyGsView(view);
}

// The whole presented picture of a 64 x 36 view, as read back (BGRA bytes, bottom row first).
struct ShownPicture {
    int calls = 0;
    std::vector<uint8_t> bgra;

    // R, G, B at view pixel (x, y), y downwards.
    std::array<int, 3> At(int x, int y) const {
        const uint8_t* p = &bgra[(static_cast<size_t>(35 - y) * 64 + static_cast<size_t>(x)) * 4];
        return {p[2], p[1], p[0]};
    }
};

void OnPresentWhole(void* user, void*) {
    auto* shown = static_cast<ShownPicture*>(user);
    ++shown->calls;
    shown->bgra.assign(64 * 36 * 4, 0);
    glReadPixels(0, 0, 64, 36, GL_RGBA, GL_UNSIGNED_BYTE, shown->bgra.data());
}

// Shows the scene at half its size, filling a view of that size.
void HalfSceneHook(void* view) {
    NB_FN(void*, gsViewGetScene, void*);
    NB_FN(void, gsSceneGetSize, void*, uint32_t*, uint32_t*);
    NB_FN(void, gsViewDrawScene, void*, uint32_t, uint32_t);
    NB_FN(void, destroyGsScene, void*);
    NB_FN(void, destroyGsView, void*);
    if (void* scene = gsViewGetScene(view)) {
        uint32_t width = 0;
        uint32_t height = 0;
        gsSceneGetSize(scene, &width, &height);
        gsViewDrawScene(view, width / 2, height / 2);
        destroyGsScene(scene);
    }
    destroyGsView(view);
}

// A scene shown at half its size is composed at that size from the second frame on (the first has no
// request yet): items stay where they were, to the pixel, and an export-style output of the same scene
// meanwhile gets the full-size picture.
TEST_F(GsCApiTest, SceneShownSmallerKeepsItsItemsInPlace) {
    const uint8_t blue[4] = {0, 0, 255, 255};
    void* scene = api_.createGsScene(128, 72);
    // Red spans scene x 16..47, y 4..35; blue the lower-right quarter. Edges on even scene pixels, so a
    // half-size view pixel never straddles one.
    void* red = TexturedItem(32, 32, Solid(2, 2, kRed));
    api_.gsItemSetPos(red, -32, -16);
    void* lower_right = TexturedItem(64, 36, Solid(2, 2, blue));
    api_.gsItemSetPos(lower_right, 32, 18);
    api_.gsSceneAddItem(scene, red);
    api_.gsSceneAddItem(scene, lower_right);
    ShownPicture shown;
    void* view = api_.createGsView(64, 36, &OnPresentWhole, &shown);
    api_.gsViewSetScene(view, scene);
    api_.gsViewAttach(view);
    api_.gsViewSetDrawFunction(&HalfSceneHook);
    const auto frame = [&] {
        api_.gsDeviceOutputFrame(0, 0);
        api_.gsDeviceDrawDisplay();
        return shown.bgra;
    };
    const std::array<int, 3> kR{255, 0, 0}, kB{0, 0, 255}, kK{0, 0, 0};
    const struct {
        int x, y;
        std::array<int, 3> rgb;
    } probes[] = {{8, 2, kR},   {23, 17, kR}, {7, 10, kK},  {24, 10, kK}, {16, 1, kK},
                  {16, 18, kK}, {32, 18, kB}, {63, 35, kB}, {31, 27, kK}, {48, 17, kK}};

    const std::vector<uint8_t> first = frame();
    for (int n = 0; n < 3; ++n) {
        const std::vector<uint8_t> later = frame();
        ASSERT_EQ(later.size(), first.size());
        int off = 0;
        for (size_t i = 0; i < later.size(); ++i)
            off += std::abs(later[i] - first[i]) > 1;
        EXPECT_EQ(off, 0) << "frame " << n + 2 << " differs from the full-size composition";
        for (const auto& probe : probes)
            EXPECT_EQ(shown.At(probe.x, probe.y), probe.rgb) << "(" << probe.x << ", " << probe.y << ")";
        if (n == 1) {
            const Nv12 exported = RenderNv12(scene, 128, 72);
            ASSERT_EQ(exported.height, 72u);
            EXPECT_NEAR(exported.Y(4, 16), 63, 2) << "red's corner pixel at full size";
            EXPECT_NEAR(exported.Y(3, 16), 16, 1);
            EXPECT_NEAR(exported.Y(4, 15), 16, 1);
            EXPECT_NEAR(exported.Y(71, 127), 32, 2);
        }
    }
    EXPECT_EQ(shown.calls, 4);
    api_.gsViewSetDrawFunction(nullptr);
    api_.destroyGsView(view);
    api_.destroyGsItem(red);
    api_.destroyGsItem(lower_right);
    api_.destroyGsScene(scene);
}

struct HookRecord {
    std::vector<void*> views;
    void* drop_also = nullptr;  // a handle the hook releases on top of its own reference
    void* scene_seen = nullptr;
    bool bound_missing_texture = true;
};

HookRecord g_hook;

void Hook(void* view) {
    NB_FN(void, destroyGsView, void*);
    NB_FN(void*, gsViewGetScene, void*);
    NB_FN(void, destroyGsScene, void*);
    NB_FN(void, gsViewDrawScene, void*, uint32_t, uint32_t);
    g_hook.views.push_back(view);
    void* scene = gsViewGetScene(view);
    if (scene) {
        g_hook.scene_seen = scene;
        gsViewDrawScene(view, 32, 18);
        destroyGsScene(scene);
    }
    if (g_hook.drop_also == view) {
        g_hook.drop_also = nullptr;
        destroyGsView(view);
    }
    destroyGsView(view);
}

TEST_F(GsCApiTest, HookRunsOncePerAttachedViewPerDraw) {
    g_hook = HookRecord();
    void* a = api_.createGsView(32, 18, nullptr, nullptr);
    void* b = api_.createGsView(32, 18, nullptr, nullptr);
    void* c = api_.createGsView(32, 18, nullptr, nullptr);  // never attached
    void* scene = api_.createGsScene(64, 36);
    api_.gsViewSetScene(a, scene);
    api_.gsViewAttach(a);
    api_.gsViewAttach(b);
    api_.gsViewSetDrawFunction(&Hook);

    api_.gsDeviceEnter();
    api_.gsDeviceHandleFilter();
    api_.gsDeviceOutputFrame(0, 1);
    api_.gsDeviceDrawDisplay();
    api_.gsDeviceDrawDisplay();
    api_.gsDeviceLeave();
    EXPECT_EQ(g_hook.views, (std::vector<void*>{a, b, a, b}));
    EXPECT_EQ(g_hook.scene_seen, scene);

    // The hook may drop the last handle of the view it draws: the view lives until the step has ended.
    g_hook.views.clear();
    g_hook.drop_also = b;
    api_.gsDeviceDrawDisplay();
    EXPECT_EQ(g_hook.views, (std::vector<void*>{a, b}));
    g_hook.views.clear();
    api_.gsDeviceDrawDisplay();
    EXPECT_EQ(g_hook.views, (std::vector<void*>{a}));

    // Without hook the views still draw and present; nothing calls back.
    api_.gsViewSetDrawFunction(nullptr);
    g_hook.views.clear();
    api_.gsDeviceDrawDisplay();
    EXPECT_TRUE(g_hook.views.empty());

    // Destroying an attached view detaches it first.
    api_.destroyGsView(a);
    api_.gsDeviceDrawDisplay();
    api_.destroyGsView(c);
    api_.destroyGsScene(scene);
}

TEST_F(GsCApiTest, FilterRendersItsItemIntoATextureOthersSample) {
    void* filter = api_.createGsFilter(64, 64);
    void* red = TexturedItem(64, 64, Solid(2, 2, kRed));
    api_.gsItemSetVisible(red, false);  // a filter renders its item whatever its flags
    api_.gsItemDisableDraw(red);
    api_.gsFilterSetGsItem(filter, red);
    api_.destroyGsItem(red);
    api_.gsFilterAttach(filter);

    void* output_texture = api_.gsFilterGetOutputTexture(filter);
    ASSERT_NE(output_texture, nullptr);
    void* again = api_.gsFilterGetOutputTexture(filter);
    EXPECT_EQ(again, output_texture);
    api_.destroyGsTexture(again);

    void* scene = api_.createGsScene(64, 64);
    void* item = TexturedItem(64, 64, output_texture);
    api_.destroyGsTexture(output_texture);  // the item holds its own reference
    api_.gsSceneAddItem(scene, item);
    Nv12 frame = RenderNv12(scene, 64, 64);
    ASSERT_EQ(frame.height, 64u);
    // Red in limited-range BT.709.
    EXPECT_NEAR(frame.Y(32, 32), 63, 2);
    EXPECT_NEAR(frame.V(16, 16), 240, 2);

    // Once the filter is gone the item draws nothing from that slot, and nothing reads freed memory.
    api_.destroyGsFilter(filter);
    frame = RenderNv12(scene, 64, 64);
    EXPECT_EQ(frame.height, 64u);
    api_.destroyGsItem(item);
    api_.destroyGsScene(scene);
}

// Programs registered by name draw items; a second program of a built-in name keeps the built-in one.
TEST_F(GsCApiTest, ProgramsAndConstantBuffers) {
    const char* vertex = static_cast<const char**>(dlsym(Library(), "glsl_src"))[1];
    const char* from_buffer =
        "in vec2 v_tex_coord;\nout vec4 FragColor;\n"
        "layout(std140) uniform u_buf0 { vec4 color; };\n"
        "void main() { FragColor = color; }\n";
    const char* red = "out vec4 FragColor;\nvoid main() { FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    EXPECT_FALSE(api_.gsDeviceAddShader("broken", vertex, "garbage"));
    EXPECT_TRUE(g_log.Has(10, "Error compiling fragment shader:"));
    EXPECT_TRUE(api_.gsDeviceAddShader("from_buffer", vertex, from_buffer));
    EXPECT_TRUE(api_.gsDeviceAddShader("rgba", vertex, red));

    void* buffer = api_.createGsConstantBuffer(16);
    const float white_then_more[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    api_.gsConstantBufferUpdate(buffer, white_then_more,
                                sizeof(white_then_more));  // keeps the first 16 bytes
    void* scene = api_.createGsScene(32, 32);
    void* item = api_.createGsItem(32, 32);
    api_.gsItemSetShader(item, "from_buffer");
    api_.gsItemSetConstantBuffer(item, buffer);
    api_.destroyGsConstantBuffer(buffer);
    api_.gsSceneAddItem(scene, item);
    EXPECT_NEAR(RenderNv12(scene, 32, 32).Y(16, 16), 235, 1);

    // "rgba" still samples its texture (blue), not the later red program.
    const uint8_t blue[4] = {0, 0, 255, 255};
    void* slots[4] = {Solid(2, 2, blue), nullptr, nullptr, nullptr};
    api_.gsItemSetTexture(item, slots);
    api_.gsItemSetShader(item, "rgba");
    EXPECT_NEAR(RenderNv12(scene, 32, 32).Y(16, 16), 32, 2);

    // An unknown program draws nothing: the scene stays black.
    api_.gsItemSetShader(item, "unknown");
    EXPECT_EQ(RenderNv12(scene, 32, 32).Y(16, 16), 16);
    api_.destroyGsItem(item);
    api_.destroyGsScene(scene);
}

struct ContextRecord {
    bool bind_empty = true;
    bool bind_good = false;
    bool shader = false;
};

ContextRecord g_context;

void* g_empty_texture = nullptr;
void* g_good_texture = nullptr;

// Draws a blue quad over the view's lower-right quarter with the context functions.
void ContextHook(void* view) {
    NB_FN(bool, gsTextureBindShaderResource, void*, int32_t);
    NB_FN(void, gsTextureUnbindShaderResource, void*);
    NB_FN(bool, gsContextBindShader, const char*);
    NB_FN(void, gsContextUnbindShader, void);
    NB_FN(void, gsContextSetViewport, uint32_t, uint32_t);
    NB_FN(void, gsContextDrawRect, float, float, float, float, float, float, float);
    NB_FN(void, destroyGsView, void*);
    g_context.bind_empty = gsTextureBindShaderResource(g_empty_texture, 0);
    gsContextSetViewport(64, 64);
    g_context.shader = gsContextBindShader("to_bgra");
    g_context.bind_good = gsTextureBindShaderResource(g_good_texture, 0);
    gsContextDrawRect(16, 16, 32, 32, 0, 64, 64);
    gsTextureUnbindShaderResource(g_good_texture);
    gsContextUnbindShader();
    destroyGsView(view);
}

void OnPresentCorner(void* user, void* texture) {
    OnPresent(user, texture);
    auto* presented = static_cast<Presented*>(user);
    presented->pixel.resize(8);
    // Row 16 from the bottom lies in the upper half; row 47 in the lower half (GL rows go upwards).
    glReadPixels(48, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, presented->pixel.data());
    glReadPixels(48, 47, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, presented->pixel.data() + 4);
}

TEST_F(GsCApiTest, HookDrawsWithTheContextFunctions) {
    const uint8_t blue[4] = {0, 0, 255, 255};
    g_context = ContextRecord();
    g_empty_texture = api_.createGsTexture(nullptr, 0, 7, 4, 4);  // unknown format: a handle, no texture
    ASSERT_NE(g_empty_texture, nullptr);
    g_good_texture = Solid(2, 2, blue);
    Presented presented;
    void* view = api_.createGsView(64, 64, &OnPresentCorner, &presented);
    api_.gsViewAttach(view);
    api_.gsViewSetDrawFunction(&ContextHook);
    api_.gsDeviceDrawDisplay();
    api_.gsViewSetDrawFunction(nullptr);
    EXPECT_FALSE(g_context.bind_empty);
    EXPECT_TRUE(g_context.shader);
    EXPECT_TRUE(g_context.bind_good);
    ASSERT_EQ(presented.calls, 1);
    // The hook drew the blue texture with "to_bgra", so the view holds red there; presented as BGRA, red
    // reads as the bytes (0, 0, 255, 255) at the lower-right quarter.
    EXPECT_EQ(std::vector<uint8_t>(presented.pixel.begin(), presented.pixel.begin() + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    // The upper half stays the default opaque black background.
    EXPECT_EQ(std::vector<uint8_t>(presented.pixel.begin() + 4, presented.pixel.end()),
              (std::vector<uint8_t>{0, 0, 0, 255}));
    api_.gsViewDetach(view);
    api_.destroyGsView(view);
    api_.destroyGsTexture(g_empty_texture);
}

TEST_F(GsCApiTest, NullHandlesAnswerNothing) {
    NB_FN(void, gsViewSetClampY, void*, float);
    NB_FN(float, gsViewGetClampY, void*);
    NB_FN(void, gsViewSetPresentationTime, void*, int64_t);
    NB_FN(void, gsViewPresent, void*);
    NB_FN(void, gsItemGetPos, void*, float*, float*);
    NB_FN(void, gsItemGetSize, void*, float*, float*);
    NB_FN(float, gsItemGetRotation, void*);
    NB_FN(bool, gsItemIsHovered, void*);
    NB_FN(bool, gsItemIsHoverable, void*);
    NB_FN(bool, gsItemIsSelectable, void*);
    NB_FN(bool, gsItemIsKeepAspect, void*);
    NB_FN(void, gsFilterGetSize, void*, uint32_t*, uint32_t*);
    NB_FN(void, gsFilterSetSize, void*, uint32_t, uint32_t);
    NB_FN(void, destroyGsOutputSurface, void*);
    NB_FN(bool, gsOutputSurfaceStart, void*);
    NB_FN(void, gsOutputSurfaceStop, void*);

    EXPECT_EQ(api_.createGsViewForNativeWindow(64, 64, nullptr), nullptr);
    uint32_t w = 7;
    uint32_t h = 7;
    float x = 7.0f;
    float y = 7.0f;
    api_.gsViewGetSize(nullptr, &w, &h);
    api_.gsSceneGetSize(nullptr, &w, &h);
    gsFilterGetSize(nullptr, &w, &h);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(h, 7u);
    api_.gsViewGetPreviewOffset(nullptr, &x, &y);
    gsItemGetPos(nullptr, &x, &y);
    gsItemGetSize(nullptr, &x, &y);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(y, 7.0f);
    EXPECT_EQ(api_.gsViewGetPreviewScale(nullptr), 0.0f);
    EXPECT_EQ(api_.gsViewGetClampX(nullptr), 0.0f);
    EXPECT_EQ(gsViewGetClampY(nullptr), 0.0f);
    EXPECT_EQ(api_.gsViewGetScene(nullptr), nullptr);
    EXPECT_EQ(api_.gsSceneItemCount(nullptr), 0u);
    void* items[2] = {};
    EXPECT_EQ(api_.gsSceneGetItems(nullptr, items, 2), 0u);
    EXPECT_EQ(api_.gsItemGetZValue(nullptr), 0);
    EXPECT_EQ(gsItemGetRotation(nullptr), 0.0f);
    EXPECT_FALSE(api_.gsItemIsVisible(nullptr));
    EXPECT_FALSE(api_.gsItemIsSelected(nullptr));
    EXPECT_FALSE(gsItemIsHovered(nullptr));
    EXPECT_FALSE(gsItemIsHoverable(nullptr));
    EXPECT_FALSE(gsItemIsSelectable(nullptr));
    EXPECT_FALSE(gsItemIsKeepAspect(nullptr));
    EXPECT_FALSE(api_.gsTextureBindShaderResource(nullptr, 0));
    EXPECT_EQ(api_.gsFilterGetOutputTexture(nullptr), nullptr);
    EXPECT_FALSE(api_.gsOutputRawStart(nullptr, &OnFrame));
    EXPECT_FALSE(gsOutputSurfaceStart(nullptr));

    // Setters and destroys with null handles do nothing.
    api_.destroyGsView(nullptr);
    api_.gsViewSetSize(nullptr, 1, 1);
    api_.gsViewSetPreviewPadding(nullptr, 1);
    api_.gsViewSetBackground(nullptr, 1, 1, 1, 1);
    api_.gsViewAttach(nullptr);
    api_.gsViewDetach(nullptr);
    api_.gsViewSetScene(nullptr, nullptr);
    api_.gsViewSetClampX(nullptr, 1);
    gsViewSetClampY(nullptr, 1);
    api_.gsViewDrawScene(nullptr, 1, 1);
    gsViewPresent(nullptr);
    api_.gsViewSetUserScale(nullptr, 2);
    gsViewSetPresentationTime(nullptr, 1);
    api_.destroyGsScene(nullptr);
    api_.gsSceneAddItem(nullptr, nullptr);
    api_.gsSceneRemoveItem(nullptr, nullptr);
    api_.gsSceneSortItem(nullptr);
    api_.destroyGsItem(nullptr);
    api_.gsItemSetPos(nullptr, 1, 1);
    api_.gsItemSetShader(nullptr, "rgba");
    api_.gsItemSetTexture(nullptr, nullptr);
    api_.gsItemSetConstantBuffer(nullptr, nullptr);
    api_.gsItemSetCropSize(nullptr, 1, 1);
    api_.destroyGsTexture(nullptr);
    api_.gsTextureUnbindShaderResource(nullptr);
    api_.destroyGsConstantBuffer(nullptr);
    api_.gsConstantBufferUpdate(nullptr, nullptr, 0);
    api_.destroyGsFilter(nullptr);
    api_.gsFilterAttach(nullptr);
    api_.gsFilterDetach(nullptr);
    gsFilterSetSize(nullptr, 1, 1);
    api_.gsFilterSetGsItem(nullptr, nullptr);
    api_.destroyGsOutputRaw(nullptr);
    api_.gsOutputRawStop(nullptr);
    destroyGsOutputSurface(nullptr);
    gsOutputSurfaceStop(nullptr);

    // Texture handles are never null: without size or with an unknown format they hold no texture.
    for (const int format : {0, 7}) {
        void* texture = api_.createGsTexture(nullptr, 0, format, format == 0 ? 0 : 4, 4);
        ASSERT_NE(texture, nullptr);
        EXPECT_FALSE(api_.gsTextureBindShaderResource(texture, 0));
        api_.destroyGsTexture(texture);
    }

    // A scene with a null item, an item with a null texture array.
    void* scene = api_.createGsScene(8, 8);
    api_.gsSceneAddItem(scene, nullptr);
    EXPECT_EQ(api_.gsSceneItemCount(scene), 0u);
    void* item = api_.createGsItem(8, 8);
    api_.gsItemSetTexture(item, nullptr);
    api_.gsItemSetShader(item, nullptr);
    api_.destroyGsItem(item);
    api_.destroyGsScene(scene);
}

}  // namespace
