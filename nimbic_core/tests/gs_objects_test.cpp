// The public graphics objects seen from inside the library: fixed answers without a device, reference
// counts, format tables, keep-aspect fitting, the use marks of scenes, and the faults mended around
// destroying attached objects.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gl_test_support.h"
#include "graphics/graphics_scene.h"
#include "graphics/graphics_view.h"
#include "graphics/gs_c_api.h"
#include "graphics/gs_device.h"
#include "graphics/gs_filter_toolkit.h"
#include "graphics/gs_item_toolkit.h"
#include "graphics/gs_output_raw.h"
#include "graphics/gs_output_tex.h"
#include "graphics/gs_output_tex_toolkit.h"
#include "graphics/gs_scene.h"
#include "graphics/gs_screen_dup.h"
#include "graphics/gs_texture.h"
#include "graphics/gs_texture_wrapper.h"
#include "graphics/gs_view_impl.h"
#include "graphics/gs_view_toolkit.h"
#include "graphics/ref_counted_object.h"
#include "recording_logger.h"

namespace {

// An item that reports its deletion.
class ProbeItem : public GsItemToolkit {
  public:
    // The counter belongs to the test and is only pointed to, so it has to outlive the item,
    // including references that a scene still holds.
    ProbeItem(float w, float h, std::atomic<int>* deleted) : GsItemToolkit(w, h), deleted_(deleted) {}
    ~ProbeItem() override { ++*deleted_; }

  private:
    std::atomic<int>* deleted_;
};

// Builds a counted object and hands it over with one reference, which the caller gives back with
// Release. The count starts at zero, so without the AddRef here the first holder to let go would
// delete the object under the test.
template <class T, class... Args>
T* Make(Args&&... args) {
    auto* object = new RefCountedObject<T>(std::forward<Args>(args)...);
    object->AddRef();
    return object;
}

// Reads the count by adding a reference and looking at what Release says is left: 1 means that the
// caller's own reference is the only one. The caller must hold that reference during the call.
bool HasOneRef(RefCountInterface* object) {
    object->AddRef();
    return object->Release() == 1;
}

TEST(GsObjectsWithoutDeviceTest, AnswerTheFixedValues) {
    // Fatal on failure, because the answers below are the fixed ones only while no default device
    // exists.
    ASSERT_EQ(GsDevice::DefaultDevice(), nullptr);
    GsDevice device;
    EXPECT_EQ(device.impl(), nullptr);
    EXPECT_EQ(device.fps(), 30u);
    EXPECT_FALSE(device.AddShader("x", "v", "f"));
    EXPECT_FALSE(device.InitThreadContext());
    EXPECT_FALSE(device.IsInternalRenderThread());
    EXPECT_EQ(device.native_obj(), nullptr);
    // These three calls return nothing to compare; they only have to come back without an engine
    // device behind them.
    device.TickSource();
    device.OutputFrame(0, 1);
    device.DrawDisplay();

    GsScene* scene = Make<GsScene>(64u, 64u);
    // The scene was asked for 64 x 64 but reports 0, since the size comes with the engine scene,
    // which was not made.
    EXPECT_EQ(scene->width(), 0u);
    EXPECT_EQ(scene->impl(), nullptr);
    GsTexture texture(nullptr, 0, GsTexture::FORMAT_RGBA, 4, 4);
    EXPECT_EQ(texture.width(), 0u);
    EXPECT_EQ(texture.native_obj(), nullptr);
    GsFilterToolkit filter(32, 32);
    EXPECT_EQ(filter.width(), 0u);
    // The filter hands out a wrapper even here; only the texture inside it is null, so callers can
    // follow the first pointer but must check the second.
    EXPECT_EQ(filter.texture_wrapper()->texture(), nullptr);

    // Without an engine output a raw output cannot deliver anything, and says so.
    GsOutputRaw output(scene, 64, 64, GS_FORMAT_NV12);
    EXPECT_FALSE(output.Start());

    GsViewToolkit* view = Make<GsViewToolkit>(64u, 64u, nullptr, nullptr);
    view->SetScene(scene);
    EXPECT_EQ(view->preview_scale(), 0.0f);
    EXPECT_EQ(view->width(), 0u);
    view->Release();
    scene->Release();

    GsScreenDup dup("screen");
    // With no device to duplicate from, Dup answers -1 and the getters fall back to constants: a
    // white level of 80, no HDR and no frame.
    EXPECT_EQ(dup.Dup(), -1);
    EXPECT_EQ(dup.sdr_white_level(), 80u);
    EXPECT_FALSE(dup.is_hdr());
    EXPECT_EQ(dup.last_frame(), nullptr);
}

// Without any GL driver the device is not created, says so once, and leaves no default device behind.
// Runs in a fresh process, since the driver is chosen at the first EGL call.
TEST(GsDeviceWithoutGlTest, CreationAnswersFalse) {
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // no EGL driver chosen earlier is carried over. It must be set before the death test begins.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations failing in the child would not reach the parent, so all conditions are folded
    // into one exit code: 0 when they hold, 1 otherwise. Two attempts must log two failures, and a
    // texture handle must still be returned. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
            ScopedRecordingLogger log;
            const bool created = createGsDevice();
            const bool again = createGsDevice();
            void* texture = createGsTexture(nullptr, 0, 0, 4, 4);
            const bool ok = !created && !again && !GsDevice::DefaultDevice() && texture &&
                            log->Count("device create failed") == 2;
            destroyGsTexture(texture);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GsFormatTest, TablesMapEveryFormatCode) {
    // The index is the public format code: 0 to 5 give 1 to 6, while 6 and 7 have no internal
    // format and give 0.
    const int internal[] = {1, 2, 3, 4, 5, 6, 0, 0};
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(static_cast<int>(GsTexture::ToInternalFormat(code)), internal[code]) << code;
    EXPECT_EQ(GsTexture::ToInternalFormat(-1), GRAPHICS_FORMAT_NONE);
    // Several codes share an output format: 0, 4 and 6 all give 1, and 5 gives 5, so the mapping
    // cannot be turned round.
    const int output[] = {1, 2, 3, 4, 1, 5, 1};
    for (int code = 0; code < 7; ++code)
        EXPECT_EQ(GsOutputTex::TextureFormatToOutputFormat(code), output[code]) << code;
}

// The item's box, the size of the cropped picture, the keep-aspect switch and the size that
// DrawSize should answer.
struct AspectCase {
    gs_vec2 item;
    gs_vec2 crop;
    bool keep;
    gs_vec2 expected;
};

class GsKeepAspectTest : public ::testing::TestWithParam<AspectCase> {};

TEST_P(GsKeepAspectTest, FitsInsideTheItemBox) {
    const AspectCase& c = GetParam();
    GsItemToolkit* item = Make<GsItemToolkit>(c.item.x, c.item.y);
    item->SetKeepAspect(c.keep);
    // A texture handle without texture: the crop size alone decides, or nothing does.
    GsTextureWrapper* empty = Make<GsTextureWrapper>(static_cast<GraphicsTexture*>(nullptr));
    const gs_vec2 size = item->DrawSize(c.crop, empty);
    EXPECT_FLOAT_EQ(size.x, c.expected.x);
    EXPECT_FLOAT_EQ(size.y, c.expected.y);
    empty->Release();
    item->Release();
}

// The smaller of the two ratios decides. For 1920 x 1080 in a 1000 x 1000 box that is 1000 / 1920,
// so the height becomes 1080 * 1000 / 1920 = 562.5; the portrait case mirrors it. A crop with a
// zero side has no ratio and leaves the box as it is, as does keep = false.
INSTANTIATE_TEST_SUITE_P(Cases, GsKeepAspectTest,
                         ::testing::Values(AspectCase{{1000, 1000}, {1920, 1080}, true, {1000, 562.5f}},
                                           AspectCase{{1000, 1000}, {1080, 1920}, true, {562.5f, 1000}},
                                           AspectCase{{1600, 900}, {1920, 1080}, true, {1600, 900}},
                                           AspectCase{{1000, 1000}, {0, 100}, true, {1000, 1000}},
                                           AspectCase{{1000, 1000}, {1920, 1080}, false, {1000, 1000}}));

TEST(GsReferenceTest, ItemsTexturesAndScenesHoldTheirReferences) {
    std::atomic<int> deleted{0};
    GsScene* scene = Make<GsScene>(8u, 8u);
    GsItemToolkit* item = Make<ProbeItem>(4.0f, 4.0f, &deleted);
    scene->AddItem(item);
    // Adding a listed item again must not list it twice, nor take a second reference that nobody
    // would give back.
    scene->AddItem(item);
    EXPECT_EQ(scene->item_count(), 1u);
    EXPECT_FALSE(HasOneRef(item));

    GsTextureWrapper* t = Make<GsTextureWrapper>(nullptr, 0u, 0, 0u, 0u);
    GsConstantBufferWrapper* b = Make<GsConstantBufferWrapper>(16u);
    // One handle fills two slots, and each slot counts its own reference.
    GsTextureWrapper* const slots[4] = {t, t, nullptr, nullptr};
    item->SetTexture(slots);
    item->SetTexture(slots);  // the same handles again: counts unchanged
    item->SetConstantBuffer(b);
    item->SetConstantBuffer(b);
    t->AddRef();
    // Three are left: the one from Make and one for each of the two slots.
    EXPECT_EQ(t->Release(), 3);
    b->AddRef();
    // Two are left: the one from Make and the item's.
    EXPECT_EQ(b->Release(), 2);

    // Enumeration stops when the callback answers false.
    int calls = 0;
    GsItem* second = Make<GsItemToolkit>(1.0f, 1.0f);
    scene->AddItem(second);
    second->Release();
    // The callback counts first and compares afterwards: the first call makes n 1, and 1 < 1 is
    // false, so the second item is not visited.
    scene->EnumItems([](GsItem*, void* n) { return ++*static_cast<int*>(n) < 1; }, &calls);
    EXPECT_EQ(calls, 1);

    item->Release();
    EXPECT_EQ(deleted.load(), 0);  // the scene still holds it
    // The last reference to the scene goes, which frees the item, which in turn drops its two
    // texture slots and its constant buffer. The checks below see each link of that chain.
    scene->Release();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_TRUE(HasOneRef(t));
    EXPECT_TRUE(HasOneRef(b));
    t->Release();
    b->Release();
}

TEST(GsOutputRawTest, UnsupportedFormatsAreRefused) {
    ScopedRecordingLogger log;
    for (GsFormat format : {static_cast<GsFormat>(0), static_cast<GsFormat>(3), static_cast<GsFormat>(6)}) {
        GsOutputRaw output(nullptr, 16, 16, format);
        EXPECT_FALSE(output.Start());
    }
    // Start also answers false when there is no engine output, so the log line is what shows that
    // the format was the cause, once for each output.
    EXPECT_EQ(log->Count("[GsOutput] unsupported format"), 3u);
}

// The rest run on the real default device.
class GsDeviceObjectsTest : public ::testing::Test {
  protected:
    // One device serves the whole suite. The result is kept so that SetUp can fail each test with
    // a clear message; a fatal failure there skips the test body.
    static void SetUpTestSuite() { created_ = GsDevice::CreateDefaultDevice(false); }
    static void TearDownTestSuite() { GsDevice::DestroyDefaultDevice(); }
    void SetUp() override { ASSERT_TRUE(created_) << "no EGL context on this machine"; }

    static bool created_;
};

bool GsDeviceObjectsTest::created_ = false;

TEST_F(GsDeviceObjectsTest, DefaultDeviceIsCreatedOnce) {
    GsDevice* device = GsDevice::DefaultDevice();
    EXPECT_NE(device->impl(), nullptr);
    EXPECT_TRUE(GsDevice::CreateDefaultDevice(false));
    EXPECT_EQ(GsDevice::DefaultDevice(), device);
    EXPECT_EQ(app_default_device, device);
}

TEST_F(GsDeviceObjectsTest, ScenesStayAttachedWhileAViewOrOutputUsesThem) {
    GsScene* scene = Make<GsScene>(64u, 64u);
    // A bare pointer without a reference of its own, usable only while the test still holds the
    // scene.
    GraphicsScene* engine = scene->impl();
    ASSERT_NE(engine, nullptr);
    GsViewToolkit* view = Make<GsViewToolkit>(32u, 32u, nullptr, nullptr);
    view->SetScene(scene);
    view->SetScene(scene);  // the same scene again: counts unchanged
    EXPECT_TRUE(engine->HasRef());
    {
        GsOutputRaw output(scene, 64, 64, GS_FORMAT_NV12);
        EXPECT_TRUE(output.Start());
        output.Stop();
        // Started again and not stopped, so the destructor at the end of this scope has to end the
        // output's use of the scene.
        EXPECT_TRUE(output.Start());
    }
    EXPECT_TRUE(engine->HasRef());  // the view still shows it
    engine->AddRef();
    // Exactly one use is left, the view's: neither the repeated SetScene nor the output's restart
    // left an extra mark behind.
    EXPECT_EQ(engine->ReleaseRef(), 1u);
    {
        // This output is never started; being constructed with the scene is enough to keep it in
        // use after the view lets go.
        GsOutputRaw output(scene, 64, 64, GS_FORMAT_NV12);
        view->SetScene(nullptr);
        EXPECT_TRUE(engine->HasRef());
    }
    EXPECT_FALSE(engine->HasRef());
    EXPECT_TRUE(HasOneRef(scene));
    view->Release();
    scene->Release();
}

// The hook owns the reference it is called with and has to release it, as this one does.
void ReleasingHook(void* view) {
    static_cast<GsViewToolkit*>(view)->Release();
}

TEST_F(GsDeviceObjectsTest, TheHookReferenceIsAddedPerDraw) {
    GsViewToolkit* view = Make<GsViewToolkit>(16u, 16u, nullptr, nullptr);
    view->Attch();
    // The draw function is static and so shared by all views. It is reset below, or later tests
    // would draw through this hook instead of the default drawing.
    GsViewToolkit::SetDrawFunction(&ReleasingHook);
    GsDevice::DefaultDevice()->DrawDisplay();
    GsViewToolkit::SetDrawFunction(nullptr);
    // If the draw had not added a reference, the hook would have released the test's own and
    // destroyed the view; if it had added more than one, the count would now be higher.
    EXPECT_TRUE(HasOneRef(view));
    // No Detach comes first, so the view is destroyed while still attached.
    view->Release();
}

// A surface output draws each delivered texture into its own view (offered; no system caller).
TEST_F(GsDeviceObjectsTest, SurfaceOutputDrawsIntoItsView) {
    GsScene* scene = Make<GsScene>(32u, 32u);
    GsOutputTexToolkit output(scene, nullptr, 16, 16);
    EXPECT_EQ(output.view(), nullptr);
    EXPECT_TRUE(output.Start());
    // The view exists only between Start and Stop.
    EXPECT_NE(output.view(), nullptr);
    GsDevice::DefaultDevice()->OutputFrame(1234567, 1);
    output.Stop();
    EXPECT_EQ(output.view(), nullptr);
    scene->Release();
}

// The default drawing of a plain view: the scene, red outlines and handles of selected items, blue
// outlines of hovered ones, and the green guide line.
TEST_F(GsDeviceObjectsTest, DefaultDrawShowsTheEditingOverlay) {
    GsScene* scene = Make<GsScene>(64u, 64u);
    GsItemToolkit* selected = Make<GsItemToolkit>(32.0f, 32.0f);
    selected->SetSelected(true);
    GsItemToolkit* hovered = Make<GsItemToolkit>(8.0f, 8.0f);
    // Positions count from the scene's centre with y growing downwards in the picture read back,
    // so (24, 24) puts the item's centre at pixel (32 + 24, 32 + 24) = (56, 56).
    hovered->MoveTo({24.0f, 24.0f});
    hovered->SetHovered(true);
    GsItemToolkit* hidden = Make<GsItemToolkit>(8.0f, 8.0f);
    hidden->MoveTo({-24.0f, 24.0f});
    hidden->SetHovered(true);
    hidden->SetVisible(false);
    for (GsItem* item :
         {static_cast<GsItem*>(selected), static_cast<GsItem*>(hovered), static_cast<GsItem*>(hidden)})
        scene->AddItem(item);

    GsViewImpl view(GsWindowInfo{}, 64, 64);
    // Without padding the 64 x 64 scene fills the 64 x 64 view at scale 1, so scene units are
    // pixels and the positions checked below can be worked out by hand.
    view.SetPreviewPadding(0.0f);
    view.SetScene(scene);
    EXPECT_FLOAT_EQ(view.preview_scale(), 1.0f);
    view.SetClampX(20.0f);
    view.Attch();
    GsDevice* device = GsDevice::DefaultDevice();
    device->OutputFrame(0, 0);
    device->DrawDisplay();

    auto* context = static_cast<GraphicsDeviceEGL*>(device->impl())->context();
    const std::vector<uint8_t> pixels = gltest::ReadTexture(context, view.impl()->frame_buffer_texture());
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // Takes the row first, then the column, and leaves out alpha. For (32, 16) the offset is (32 *
    // 64 + 16) * 4 = 8256.
    auto at = [&](int row, int col) {
        const uint8_t* p = &pixels[static_cast<size_t>(row * 64 + col) * 4];
        return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    const std::vector<uint8_t> red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, black{0, 0, 0};
    EXPECT_EQ(at(32, 16), red);    // left edge of the selected item
    EXPECT_EQ(at(16, 32), red);    // top edge
    // The item's box begins at 16, so pixel 13 lies outside it and only the handle, which spans 12
    // to 20, can colour it.
    EXPECT_EQ(at(13, 13), red);    // corner handle (8 x 8 around (16, 16))
    EXPECT_EQ(at(32, 32), black);  // the scene inside
    EXPECT_EQ(at(60, 56), blue);   // bottom edge of the hovered item (centre (56, 56), 8 wide)
    EXPECT_EQ(at(4, 52), green);   // the guide line at x = 20 from the centre
    // The hidden item would span columns 4 to 12 around column 8; this pixel and the next lie on
    // its left and right edges.
    EXPECT_EQ(at(56, 4), black);   // the hidden item draws no outline
    EXPECT_EQ(at(56, 12), black);

    // The view lives on the stack and outlasts the releases below, so it is detached and lets go
    // of the scene first.
    view.Detach();
    view.SetScene(nullptr);
    for (GsItem* item :
         {static_cast<GsItem*>(selected), static_cast<GsItem*>(hovered), static_cast<GsItem*>(hidden)})
        item->Release();
    scene->Release();
}

}  // namespace
