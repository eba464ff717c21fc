// The graphics wrappers through the real libnimbic_export.so and libnimbic.so on this machine's EGL (Mesa's
// software renderer under scripts/test.sh): a scene built from items and textures, a raw NV12 output on an
// export-like thread, a preview tick on a worker thread presenting into the plug-in's bridge, the teardown
// order, and every native reference released exactly once.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "binding_test_support.h"
#include "detail/library_loader.h"
#include "detail/thread_binding.h"
#include "embedder/engine.h"
#include "embedder/run_loop.h"
#include "embedder/worker_thread.h"
#include "nimbic/blocking_audio_mixer.h"
#include "nimbic/gs_constant_buffer.h"
#include "nimbic/gs_context.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_device_ffi.h"
#include "nimbic/gs_filter.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_item_ffi.h"
#include "nimbic/gs_output_raw.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_scene_ffi.h"
#include "nimbic/gs_texture.h"
#include "nimbic/gs_view.h"
#include "nimbic/nimbic.h"
#include "nimbic/nimbic_method_channel.h"
#include "nimbic/platform_exception.h"
#include "nimbic/sound_touch_controller.h"

namespace {

using namespace nimbic;
using nimbictest::onThread;

// Set once by the environment before the tests run; the fixtures skip their tests while it is
// false.
bool g_device = false;

// The GUI thread's start-up: bind, then create the one device.
class DeviceEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Binding comes first because it gives the GsDevice table the lookup that creating the
        // device needs.
        NimbicCore::ensureInitialized();
        g_device = GsDevice::createGsDevice();
    }
};
// The initializer registers the environment before the tests start. GoogleTest takes ownership and
// deletes it, so the pointer is kept just to give the initializer a name.
[[maybe_unused]] const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

struct Rgba {
    std::uint8_t r, g, b, a;
};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Fills a tightly packed RGBA picture, so the stride is width * 4; the default 2 by 2 texture
// takes 16 bytes in rows of 8.
GsTexture solidTexture(Rgba colour, std::uint32_t width = 2, std::uint32_t height = 2) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), {colour.r, colour.g, colour.b, colour.a});
    std::optional<GsTexture> texture = GsTexture::create(bytes, width, height, width * 4);
    // Throws because the fatal GoogleTest assertions cannot be used in a function that returns a
    // value.
    if (!texture) throw std::runtime_error("no texture");
    // Moving out leaves a wrapper with handle 0 in the optional, so its destructor releases
    // nothing.
    return std::move(*texture);
}

// An item showing one texture with the built-in program; the texture wrapper is released at once, the item
// keeps its own reference.
GsItem texturedItem(Size size, Offset pos, Rgba colour, std::int32_t z = 0) {
    GsItem item = GsItem::create(size.width, size.height);
    GsTexture texture = solidTexture(colour);
    item.setTexture(&texture);
    texture.destroy();
    item.setShader("rgba");
    item.setPos(pos);
    item.setZ(z);
    return item;
}

// One delivered NV12 frame, copied during the call.
struct Nv12 {
    std::uint32_t width = 0, height = 0;
    // Bytes per row, which may exceed the visible width, so the accessors below step by stride.
    std::int32_t strideY = 0, strideUV = 0;
    std::int64_t pts = 0;
    std::vector<std::uint8_t> y, uv;
    int Y(std::uint32_t row, std::uint32_t col) const { return y[row * strideY + col]; }
    // Chroma has half the resolution, with U and V side by side. The luma pixel at row 90, column
    // 280 belongs to chroma row 45, column 140, whose U is at byte 280 of that row and V at 281.
    int U(std::uint32_t row, std::uint32_t col) const { return uv[row * strideUV + col * 2]; }
    int V(std::uint32_t row, std::uint32_t col) const { return uv[row * strideUV + col * 2 + 1]; }
};

// The handler holds a reference to the vector, which therefore has to outlive the started output.
GsOutputRaw::FrameHandler collector(std::vector<Nv12>& frames) {
    return [&frames](const std::uint8_t* dataY, std::int32_t strideY, const std::uint8_t* dataUV,
                     std::int32_t strideUV, std::uint32_t width, std::uint32_t height, std::int64_t pts) {
        Nv12 frame{width, height, strideY, strideUV, pts, {}, {}};
        frame.y.assign(dataY, dataY + static_cast<std::size_t>(strideY) * height);
        // NV12 has one chroma row for two luma rows: a height of 180 gives 90 rows here.
        frame.uv.assign(dataUV, dataUV + static_cast<std::size_t>(strideUV) * (height / 2));
        frames.push_back(std::move(frame));
    };
}

class NimbicGraphics : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!g_device) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
    }
};

TEST_F(NimbicGraphics, SceneOfItemsAndTextures) {
    GsScene scene = GsScene::create(1280, 720);
    EXPECT_EQ(scene.size(), (Size{1280.0, 720.0}));
    EXPECT_TRUE(scene.items().empty());

    std::vector<GsItem> added;
    // The depths come out of order so that sorting has work to do. The position is derived from z:
    // the first item, with z 2, lands at (20, -10), which is checked further down.
    for (std::int32_t z : {2, 0, 1}) {
        added.push_back(texturedItem({100, 50}, {10.0 * z, -5.0 * z}, kRed, z));
        scene.addItem(added.back());
    }
    scene.sortItem();
    {
        std::vector<GsItem> items = scene.items();
        ASSERT_EQ(items.size(), 3u);
        // Ascending z puts the second item added (0) first, then the third (1), then the first
        // (2).
        const std::int64_t drawOrder[] = {added[1].handle(), added[2].handle(), added[0].handle()};
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].handle(), drawOrder[i]) << "draw order " << i;
            EXPECT_EQ(items[i].z(), static_cast<std::int32_t>(i));
        }
        // The wrappers from items() hold references of their own. Releasing them must leave the
        // scene's count at 3.
        for (GsItem& item : items)
            item.destroy();
        EXPECT_EQ(items[0].handle(), 0);
    }
    EXPECT_EQ(GsSceneFFI::gsSceneItemCount(scene.handle()), 3u) << "the scene keeps its own references";

    // Item properties round-trip through the media core.
    GsItem& item = added[0];
    // Both sides have exact 32-bit float values, so the round trip can be compared for equality,
    // unlike the 0.1 used for the rotation.
    item.setSize({640.5, 360.25});
    EXPECT_EQ(item.size(), (Size{640.5, 360.25}));
    EXPECT_EQ(item.pos(), (Offset{20, -10}));
    item.setRotation(0.1);
    EXPECT_EQ(item.rotation(), static_cast<double>(0.1f)) << "floats are narrowed to 32 bits";
    item.setKeepAspect(true);
    EXPECT_TRUE(item.isKeepAspect());
    item.setSelected(true);
    EXPECT_TRUE(GsItemFFI::gsItemIsSelected(item.handle()));
    item.setVisible(false);
    EXPECT_FALSE(item.isVisible());
    EXPECT_FALSE(GsItemFFI::gsItemIsSelected(item.handle())) << "hiding clears the selection";
    item.setSelectable(false);
    item.setHoverable(false);
    EXPECT_FALSE(GsItemFFI::gsItemIsSelectable(item.handle()));
    EXPECT_FALSE(GsItemFFI::gsItemIsHoverable(item.handle()));

    scene.removeItem(added[1]);
    EXPECT_EQ(GsSceneFFI::gsSceneItemCount(scene.handle()), 2u);
    EXPECT_NE(added[1].handle(), 0) << "the wrapper's reference is its own";
    scene.destroy();
    // The second destroy finds handle 0 and must do nothing; reading items through the emptied
    // wrapper must give an empty list.
    scene.destroy();
    EXPECT_EQ(scene.handle(), 0);
    EXPECT_TRUE(scene.items().empty());

    // Too short a buffer never reaches the media core.
    const std::vector<std::uint8_t> shortBytes(2 * 4 + 3);
    // Two rows of stride 8 need 8 * 1 + 8 = 16 bytes, and the buffer has 11.
    EXPECT_FALSE(GsTexture::create(shortBytes, 2, 2, 8));
}

// The export thread's use: its own scene, a raw NV12 output started with its handler, one delivery per output
// step with the expected picture, nothing after stop.
TEST_F(NimbicGraphics, RawNv12OutputDeliversOncePerStep) {
    // A fresh thread has fresh binding state. Calling ensureInitialized again on the main thread
    // would throw, since the environment has bound it already.
    onThread([] {
        NimbicCore::ensureInitialized();
        GsDevice::initThreadContext();
        {
            // The wrappers live in an inner block so that they are gone before the thread context
            // is taken down.
            GsScene scene = GsScene::create(320, 180);
            // Positions are offsets between centres. An item 160 wide at -80 covers columns 0 to
            // 159 of the 320, and the one at 80 covers the rest.
            GsItem left = texturedItem({160, 180}, {-80, 0}, kRed);
            GsItem right = texturedItem({160, 180}, {80, 0}, kGreen);
            scene.addItem(left);
            scene.addItem(right);
            GsOutputRaw output = GsOutputRaw::create(scene, 320, 180);
            std::vector<Nv12> frames;
            // The handler is installed by start, so it must be in place before the first output
            // step.
            ASSERT_TRUE(output.start(collector(frames)));
            const std::int64_t pts[] = {0, 33333, 66667};
            for (std::int64_t step : pts) {
                GsDevice::handleFiler();
                // The step value returns as the frame's pts, which ties a delivery to the step
                // that caused it.
                GsDevice::outputFrame(static_cast<std::uint64_t>(step));
            }
            ASSERT_EQ(frames.size(), 3u);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const Nv12& frame = frames[i];
                EXPECT_EQ(frame.pts, pts[i]);
                EXPECT_EQ(frame.width, 320u);
                EXPECT_EQ(frame.height, 180u);
                EXPECT_GE(frame.strideY, 320);
                // A chroma row holds 160 pairs of two bytes, so it needs at least 320 bytes as
                // well.
                EXPECT_GE(frame.strideUV, 320);
                // Limited-range BT.709: red (63, 102, 240), green (173, 42, 26).
                EXPECT_NEAR(frame.Y(90, 40), 63, 2);
                // Chroma coordinates are half the luma ones. The sampled points lie in the middle
                // of the two halves, away from the edge where the colours could blend.
                EXPECT_NEAR(frame.U(45, 20), 102, 2);
                EXPECT_NEAR(frame.V(45, 20), 240, 2);
                EXPECT_NEAR(frame.Y(90, 280), 173, 2);
                EXPECT_NEAR(frame.U(45, 140), 42, 2);
                EXPECT_NEAR(frame.V(45, 140), 26, 2);
            }
            output.stop();
            // An output step after stop must add no frame to the three already collected.
            GsDevice::outputFrame(100000);
            EXPECT_EQ(frames.size(), 3u);
            // The output goes before the scene it was created from.
            output.destroy();
            scene.destroy();
        }
        GsDevice::uninitThreadContext();
    });
}

// A transition's use of a filter: it renders an item into its texture, which another item then shows.
TEST_F(NimbicGraphics, FilterOutputTextureFeedsAnotherItem) {
    onThread([] {
        NimbicCore::ensureInitialized();
        GsDevice::initThreadContext();
        {
            GsFilter filter = GsFilter::create(64, 64);
            GsItem source = texturedItem({64, 64}, {0, 0}, kBlue);
            // The filter renders this item into its own texture; the item itself is not added to
            // the scene.
            filter.setGsItem(&source);
            // This is a new reference to the filter's texture, released by the wrapper when it is
            // reset below.
            std::optional<GsTexture> texture = filter.outputTexture();
            ASSERT_TRUE(texture);
            GsItem shown = GsItem::create(128, 72);
            shown.setShader("rgba");
            shown.setTexture(&*texture);
            texture.reset();  // the item keeps its own reference
            filter.attach();
            GsScene scene = GsScene::create(128, 72);
            scene.addItem(shown);
            GsOutputRaw output = GsOutputRaw::create(scene, 128, 72);
            std::vector<Nv12> frames;
            ASSERT_TRUE(output.start(collector(frames)));
            // Filters are run before the output step, so the texture holds the blue picture by the
            // time the scene is drawn.
            GsDevice::handleFiler();
            GsDevice::outputFrame(0);
            output.stop();
            ASSERT_EQ(frames.size(), 1u);
            // Blue in limited-range BT.709: Y is 16 + 219 * 0.0722, about 32, and U is 128 + 112 =
            // 240. The sample is taken at the centre of the picture.
            EXPECT_NEAR(frames[0].Y(36, 64), 32, 2);
            EXPECT_NEAR(frames[0].U(18, 32), 240, 2);
            // The item must let go of the filter's texture before the filter goes.
            shown.setTexture(nullptr);
            filter.destroy();
            // The second destroy has to find an empty wrapper and do nothing.
            filter.destroy();
            EXPECT_EQ(filter.handle(), 0);
        }
        GsDevice::uninitThreadContext();
    });
}

// A decoded picture whose rows are padded to a stride that is no multiple of 4, in a buffer that ends
// exactly after its last pixel (an inaccessible page follows): the binding accepts it, and the media core
// reads nothing past it and shows every pixel where it was.
TEST_F(NimbicGraphics, PaddedPictureAtThePageEndUploadsExactly) {
    onThread([] {
        NimbicCore::ensureInitialized();
        GsDevice::initThreadContext();
        {
            // The stride is 4 * 4 + 3 = 19 bytes, so rows after the first do not start on a
            // multiple of 4.
            constexpr std::uint32_t kWidth = 4, kHeight = 4, kStride = kWidth * 4 + 3;
            // Three full strides and one bare row: 19 * 3 + 16 = 73 bytes, the smallest size
            // GsTexture::create accepts for this picture.
            const std::size_t size = std::size_t{kStride} * (kHeight - 1) + kWidth * 4;
            const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
            const std::size_t span = 2 * page;
            void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(mapped, MAP_FAILED);
            auto* base = static_cast<std::uint8_t*>(mapped);
            // The second page loses its access rights, so reading one byte past the picture ends
            // in a fault instead of going unnoticed.
            ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
            // Counting back from the page boundary puts the last byte of the picture directly
            // before the closed page.
            std::uint8_t* bytes = base + page - size;
            // The padding gets the value 17, which lies outside the pixel levels of 40 to 190, so
            // padding taken for pixels would show up as wrong luma.
            std::memset(bytes, 0x11, size);
            // Levels rise by 10 per pixel, about 8.6 in limited-range luma. That is well above the
            // tolerance of 2, so a picture shifted by one pixel fails the comparison.
            auto level = [](std::uint32_t row, std::uint32_t col) { return 40 + 10 * (row * kWidth + col); };
            for (std::uint32_t row = 0; row < kHeight; ++row) {
                for (std::uint32_t col = 0; col < kWidth; ++col) {
                    std::uint8_t* p = bytes + row * kStride + col * 4;
                    // Equal red, green and blue make a grey, so luma alone is enough to identify
                    // the pixel.
                    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(level(row, col));
                    p[3] = 255;
                }
            }
            std::optional<GsTexture> texture = GsTexture::create({bytes, size}, kWidth, kHeight, kStride);
            ASSERT_TRUE(texture);
            // Item, scene and output have the size of the texture, so one texture pixel falls on
            // one output pixel.
            GsItem item = GsItem::create(kWidth, kHeight);
            item.setShader("rgba");
            item.setTexture(&*texture);
            GsScene scene = GsScene::create(kWidth, kHeight);
            scene.addItem(item);
            GsOutputRaw output = GsOutputRaw::create(scene, kWidth, kHeight);
            std::vector<Nv12> frames;
            ASSERT_TRUE(output.start(collector(frames)));
            GsDevice::outputFrame(0);
            output.stop();
            // The output has stopped and its frame is a copy, so the source pages are no longer
            // needed for the checks.
            munmap(mapped, span);
            ASSERT_EQ(frames.size(), 1u);
            for (std::uint32_t row = 0; row < kHeight; ++row) {
                for (std::uint32_t col = 0; col < kWidth; ++col) {
                    // Limited range maps 0 to 255 onto 16 to 235: level 40 gives about 50.4 and
                    // level 190 about 179.2.
                    const double luma = 16.0 + level(row, col) * 219.0 / 255.0;
                    EXPECT_NEAR(frames[0].Y(row, col), luma, 2) << row << "," << col;
                }
            }
        }
        GsDevice::uninitThreadContext();
    });
}

// A start the media core refuses is reported, and leaves the thread's handler as it was.
TEST_F(NimbicGraphics, RawOutputStartReportsARefusedStart) {
    onThread([] {
        NimbicCore::ensureInitialized();
        GsDevice::initThreadContext();
        {
            GsScene scene = GsScene::create(64, 36);
            // A wrapper around handle 0 gives a start that must be refused.
            GsOutputRaw none(0);
            std::vector<Nv12> frames;
            bool refusedHandlerCalled = false;
            // The first refusal happens with no handler on the thread, the second below with
            // another output's handler in place. The generic lambda accepts whatever arguments a
            // frame would bring.
            EXPECT_FALSE(none.start([&](auto&&...) { refusedHandlerCalled = true; }));
            GsOutputRaw output = GsOutputRaw::create(scene, 64, 36);
            ASSERT_TRUE(output.start(collector(frames)));
            EXPECT_FALSE(none.start([&](auto&&...) { refusedHandlerCalled = true; }));
            // A delivery now shows which handler the thread kept: the collector gains one frame
            // and the refused flag stays false.
            GsDevice::outputFrame(0);
            EXPECT_EQ(frames.size(), 1u) << "the handler of the started output stays";
            EXPECT_FALSE(refusedHandlerCalled);
            output.stop();
        }
        GsDevice::uninitThreadContext();
    });
}

// The UI side of the texture channel, driven by a RunLoop on this (GUI) thread, with the plug-in registered
// on the engine as the host does.
class NimbicPreview : public NimbicGraphics {
  protected:
    void SetUp() override {
        NimbicGraphics::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to check for
        // it before going on.
        if (IsSkipped()) return;
        void* plugin = detail::LibraryLoader::open("libnimbic.so");
        // The entry is found by name, so the cast has to match the function's real signature.
        auto registerPlugin = reinterpret_cast<void (*)(embedder::PluginRegistrar*)>(
            detail::LibraryLoader::lookupOf(plugin)("NimbicPluginRegister"));
        registerPlugin(&engine_.registrarFor("NimbicPlugin"));
        // The instance is stored in this thread's binding. The NimbicCore calls that run makes on
        // the GUI loop find it there.
        NimbicPlatform::setInstance(std::make_shared<MethodChannelNimbic>(engine_.uiMessenger()));
    }
    // Runs before the fixture's members are destroyed, so the channel client is dropped while the
    // engine still exists.
    void TearDown() override { NimbicPlatform::setInstance(nullptr); }

    // Runs one channel call on the GUI loop until its answer arrives.
    std::optional<std::int64_t> run(std::function<embedder::Task<std::optional<std::int64_t>>()> call) {
        std::optional<std::int64_t> result;
        std::exception_ptr failure;
        // Holds the task outside the posted callback, so the coroutine survives while it waits for
        // its answer.
        std::optional<embedder::Task<void>> driver;
        uiLoop_->post([&] {
            // The lambda captures nothing, because it is a temporary and its captures would be
            // gone when the coroutine resumes. Parameters live in the coroutine frame instead, and
            // the two references point at locals of run, which stays blocked in the loop until
            // quit.
            driver.emplace([](auto call, auto& result, auto& failure, auto loop) -> embedder::Task<void> {
                try {
                    result = co_await call();
                } catch (...) {
                    // The failure is carried out of the coroutine and rethrown after the loop has
                    // ended, so a test can expect it from run itself.
                    failure = std::current_exception();
                }
                // Reached after success and failure alike; without it run would stay in the loop.
                loop->quit();
            }(call, result, failure, uiLoop_));
        });
        uiLoop_->run();
        if (failure) std::rethrow_exception(failure);
        return result;
    }

    // Runs a preview thread as an embedder worker of this (GUI) thread's loop; answers how many view
    // wrappers it still listed at its end.
    std::size_t runPreviewWorker(int ticks, GsView::DrawFunction draw);

    // Declared before the engine, which is constructed from it and destroyed before it.
    std::shared_ptr<embedder::RunLoop> uiLoop_ = embedder::RunLoop::create();
    embedder::Engine engine_{uiLoop_};
};

// BGRA bytes of one pixel of a published picture (top row first).
Rgba pixelAt(const embedder::PixelBuffer& picture, int x, int y) {
    const std::uint8_t* p = picture.bytes.data() + static_cast<std::size_t>(y) * picture.stride + x * 4;
    // Blue is stored first, so red is the third byte; the result is in the order of Rgba.
    return {p[2], p[1], p[0], p[3]};
}

// Compares the three colour channels with a tolerance for rounding. Alpha is left to the caller.
void expectColour(Rgba actual, Rgba expected, const char* where) {
    EXPECT_NEAR(actual.r, expected.r, 2) << where;
    EXPECT_NEAR(actual.g, expected.g, 2) << where;
    EXPECT_NEAR(actual.b, expected.b, 2) << where;
}

// One preview thread's life: bind, mark the thread, install the draw function, run `ticks` draw ticks the
// way the preview loop does, remove the draw function, unmark.
// Answers how many view wrappers the thread still lists at its end.
std::size_t previewThread(int ticks, const GsView::DrawFunction& draw) {
    NimbicCore::ensureInitialized();
    GsDevice::initThreadContext();
    // The draw function belongs to this thread's binding, so it is installed here and not by the
    // GUI thread that created the view.
    GsView::setDrawFunction(draw);
    for (int i = 0; i < ticks; ++i) {
        GsDeviceFFI::gsDeviceEnter();
        GsDeviceFFI::gsDeviceHandleFilter();
        GsDeviceFFI::gsDeviceOutputFrame(0, 1);
        // This call enters nimbicOnDraw on the same thread, so the draw function has finished when
        // it returns. It sits between enter and leave, after the filters and outputs have had
        // their step.
        GsDeviceFFI::gsDeviceDrawDisplay();
        GsDeviceFFI::gsDeviceLeave();
    }
    // The hook is taken away while the thread context still exists.
    GsView::setDrawFunction(nullptr);
    GsDevice::uninitThreadContext();
    // Temporary wrappers leave the list when their draw call ends, so 0 is the expected answer.
    return GsView::activeViewCount();
}

embedder::Task<void> previewBody(int ticks, GsView::DrawFunction draw, std::size_t* listedAfter) {
    *listedAfter = previewThread(ticks, draw);
    // The ticks run to the end without suspending; the co_return makes this a coroutine, as the
    // Task result requires.
    co_return;
}

std::size_t NimbicPreview::runPreviewWorker(int ticks, GsView::DrawFunction draw) {
    // A start value the tests do not expect, so a worker that never wrote its answer is noticed.
    std::size_t listedAfter = 99;
    std::unique_ptr<embedder::WorkerThread> worker;
    embedder::WorkerThread::Options options;
    options.name = "preview";
    // The end of the worker is what stops the GUI loop started below.
    options.onExit = [this] { uiLoop_->quit(); };
    uiLoop_->post([&] {
        worker = std::make_unique<embedder::WorkerThread>(options);
        // The draw function is copied into the worker, but the test locals it refers to are not.
        // They stay alive because this method waits in the loop until the worker exits.
        worker->start([ticks, draw, &listedAfter](embedder::WorkerContext&) {
            return previewBody(ticks, draw, &listedAfter);
        });
    });
    uiLoop_->run();
    // The worker goes before the local variables it refers to.
    worker.reset();
    return listedAfter;
}

TEST_F(NimbicPreview, TickOnWorkerThreadPresentsIntoTheBridgeThenTearsDownInOrder) {
    const NimbicCore core;
    const std::optional<std::int64_t> textureId = run([&] { return core.registerTexture(); });
    ASSERT_TRUE(textureId && *textureId >= 1);
    // The bridge is the output handle the view later passes to the present callback, so it must be
    // nonzero.
    const std::optional<std::int64_t> bridge = run([&] { return core.output(*textureId); });
    ASSERT_TRUE(bridge && *bridge != 0);

    constexpr std::uint32_t kWidth = 160;
    constexpr std::uint32_t kHeight = 90;
    GsScene scene = GsScene::create(320, 180);
    GsItem item = texturedItem({320, 180}, {0, 0}, kRed);
    scene.addItem(item);
    // Created on the GUI thread, so the view is listed here and does not count on the preview
    // thread.
    GsView view = GsView::create(kWidth, kHeight, *bridge);
    // 0.196 * 255 is about 50, the value the corner pixels are compared with.
    view.setBackgroundColor(0.196, 0.196, 0.196);
    view.setScene(&scene);
    view.attach();
    EXPECT_EQ(view.size(), (Size{kWidth, kHeight}));
    EXPECT_GT(view.previewScale(), 0.0);

    struct Seen {
        int calls = 0;
        std::int64_t handle = 0;
        std::size_t activeViews = 0;
        std::int64_t sceneHandleDiffers = 0;
    } seen;
    const GsView::DrawFunction draw = [&](GsView& drawn) {
        ++seen.calls;
        seen.handle = drawn.handle();
        seen.activeViews = GsView::activeViewCount();
        // The render context's part: the scene at the preview scale, then an overlay with the context calls.
        std::optional<GsScene> shown = drawn.scene();
        if (!shown) return;
        const Size sceneSize = shown->size();
        // The scene came with a reference of its own, which is released as soon as the size is
        // known.
        shown->destroy();
        const double scale = drawn.previewScale();
        drawn.drawScene(static_cast<std::uint32_t>(sceneSize.width * scale),
                        static_cast<std::uint32_t>(sceneSize.height * scale));
        GsTexture blue = solidTexture(kBlue);
        GsContext::setViewport(kWidth, kHeight);
        if (GsContext::bindShader("rgba") && blue.bindShaderResource(0)) {
            // The position is an offset from the centre, so the 10 by 10 square lies around x = 80
            // + 40 = 120, y = 45, where the overlay colour is checked.
            GsContext::drawRect({40, 0}, {10, 10}, {kWidth, kHeight}, 0);
            blue.unbindShaderResource();
        }
        GsContext::unbindShader();
    };
    EXPECT_EQ(runPreviewWorker(1, draw), 0u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.handle, view.handle()) << "the hook receives the view created on the GUI thread";
    EXPECT_EQ(seen.activeViews, 1u) << "the preview thread's own list holds only the temporary wrapper";

    // The bridge now holds the presented picture, upright.
    std::shared_ptr<embedder::PixelBufferTexture> texture = engine_.textures().texture(*textureId);
    ASSERT_TRUE(texture);
    std::shared_ptr<const embedder::PixelBuffer> picture = texture->copyPixelBuffer();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, static_cast<int>(kWidth));
    EXPECT_EQ(picture->height, static_cast<int>(kHeight));
    expectColour(pixelAt(*picture, 0, 0), {50, 50, 50, 255}, "corner: background");
    EXPECT_EQ(pixelAt(*picture, 0, 0).a, 255) << "the background is opaque";
    // View and scene are both 16:9, so a scale of 0.5 would fill the view. Background in opposite
    // corners shows that the preview scale leaves a margin.
    expectColour(pixelAt(*picture, kWidth - 1, kHeight - 1), {50, 50, 50, 255}, "corner: background");
    expectColour(pixelAt(*picture, kWidth / 2, kHeight / 2), kRed, "centre: the scene");
    expectColour(pixelAt(*picture, kWidth / 2 + 40, kHeight / 2), kBlue, "overlay");

    // Teardown as a surface does it: detach, destroy, and only then unregister the texture.
    std::weak_ptr<embedder::PixelBufferTexture> bridgeAlive = texture;
    // The test gives up its own references first, so that unregistering the texture can drop the
    // last one and the weak pointer can expire.
    texture.reset();
    picture.reset();
    view.detach();
    view.destroy();
    EXPECT_EQ(view.handle(), 0);
    EXPECT_EQ(GsView::activeViewCount(), 0u);
    // Unregistering answers null, which arrives as an empty optional; asking for the output of the
    // removed id gives the same.
    EXPECT_FALSE(run([&] { return core.unregisterTexture(*textureId); }));
    EXPECT_TRUE(bridgeAlive.expired());
    EXPECT_FALSE(run([&] { return core.output(*textureId); }));
    item.destroy();
    scene.destroy();
}

TEST_F(NimbicPreview, FailingDrawFunctionStillReleasesTheViewReference) {
    const std::optional<std::int64_t> textureId = run([] { return NimbicCore().registerTexture(); });
    ASSERT_TRUE(textureId);
    const std::optional<std::int64_t> bridge = run([&] { return NimbicCore().output(*textureId); });
    ASSERT_TRUE(bridge);
    GsScene scene = GsScene::create(64, 36);
    GsView view = GsView::create(32, 18, *bridge);
    view.setScene(&scene);
    view.attach();
    int calls = 0;
    // Two ticks are needed to see that a throw in the first leaves the hook working for the
    // second. Unwinding destroys the temporary wrapper and so releases the view reference.
    const std::size_t listedAfter = runPreviewWorker(2, [&](GsView&) {
        ++calls;
        throw std::runtime_error("draw failed");
    });
    EXPECT_EQ(calls, 2) << "a failing draw does not stop later ticks";
    EXPECT_EQ(listedAfter, 0u) << "each temporary wrapper left the preview thread's list";
    view.detach();
    view.destroy();
    scene.destroy();
}

TEST_F(NimbicPreview, ChannelWithoutPluginAnswersMissingPlugin) {
    std::shared_ptr<embedder::RunLoop> loop = embedder::RunLoop::create();
    embedder::Engine bare(loop);
    // This replaces the fixture's client with one for an engine on which no plug-in was
    // registered.
    NimbicPlatform::setInstance(std::make_shared<MethodChannelNimbic>(bare.uiMessenger()));
    // The run helper drives uiLoop_, so the bare engine's loop has to take its place or the answer
    // would never be processed.
    std::swap(uiLoop_, loop);
    EXPECT_THROW(run([] { return NimbicCore().registerTexture(); }), MissingPluginException);
    // Puts the fixture's own loop back, the one its engine was built with.
    std::swap(uiLoop_, loop);
}

// Counts the release functions the wrappers call, by giving the tables of the calling thread a lookup that
// answers counting forwarders for them.
std::mutex g_countMutex;
std::map<std::string, int> g_releases;                 // guarded by g_countMutex
std::map<std::string, void (*)(void*)> g_realRelease;  // guarded by g_countMutex

void countAndForward(const char* name, void* handle) {
    void (*real)(void*) = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_countMutex);
        ++g_releases[name];
        real = g_realRelease.at(name);
    }
    // Called after the lock is released, so a release that leads to another counted one on the
    // same thread does not block on the mutex.
    real(handle);
}

// Builds a map entry from the symbol name and its forwarder. The unary plus turns the lambda into
// a plain function pointer, which works because it captures nothing; the name is baked in by the
// macro.
#define NIMBIC_COUNTED(name)                                                                    \
    {                                                                                           \
#name, reinterpret_cast < void*>(+[](void* handle) { countAndForward(#name, handle); }) \
    }
const std::map<std::string, void*> kCounted = {
    NIMBIC_COUNTED(destroyGsScene),
    NIMBIC_COUNTED(destroyGsItem),
    NIMBIC_COUNTED(destroyGsTexture),
    NIMBIC_COUNTED(destroyGsConstantBuffer),
    NIMBIC_COUNTED(destroyGsView),
    NIMBIC_COUNTED(destroyGsFilter),
    NIMBIC_COUNTED(gsFilterDetach),
    NIMBIC_COUNTED(destroyGsOutputRaw),
    NIMBIC_COUNTED(destroyBlockingAudioMixer),
    NIMBIC_COUNTED(destroySoundTouchController),
};
#undef NIMBIC_COUNTED

void bindCounting() {
    NimbicCore::ensureInitialized();
    detail::ThreadBinding& binding = detail::threadBinding();
    // Taken before the tables are changed, so it finds the real functions and not the forwarders.
    const detail::LookupFunction real = binding.coreLookup;
    {
        std::lock_guard<std::mutex> lock(g_countMutex);
        for (const auto& [name, forwarder] : kCounted)
            g_realRelease[name] = reinterpret_cast<void (*)(void*)>(real(name.c_str()));
        g_releases.clear();
    }
    // Symbols outside the counted set go to the real lookup, so the other calls work as usual.
    const detail::LookupFunction counting = [real](const char* symbol) -> void* {
        const auto found = kCounted.find(symbol);
        return found != kCounted.end() ? found->second : real(symbol);
    };
    // Replaces the lookups before this thread makes its first wrapper, so their releases go
    // through the forwarders.
    for (detail::TableBinding& table : binding.tables)
        table.lookup = counting;
}

int releases(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_countMutex);
    const auto found = g_releases.find(name);
    return found == g_releases.end() ? 0 : found->second;
}

void resetReleases() {
    std::lock_guard<std::mutex> lock(g_countMutex);
    g_releases.clear();
}

// Each wrapper kind: destroy twice then destruction, destruction alone, and moves. Every reference the
// wrappers took is released exactly once.
template <typename Wrapper>
void expectReleasedExactlyOnce(const std::function<Wrapper()>& make, const std::string& release) {
    SCOPED_TRACE(release);
    // Wrapper types without a public destroy() skip this part and are tested through destructor
    // and moves.
    if constexpr (requires(Wrapper w) { w.destroy(); }) {
        resetReleases();
        {
            Wrapper wrapper = make();
            wrapper.destroy();
            EXPECT_EQ(wrapper.handle(), 0);
            wrapper.destroy();
            EXPECT_EQ(releases(release), 1);
        }
        EXPECT_EQ(releases(release), 1) << "the destructor after destroy releases nothing";
    }
    resetReleases();
    { Wrapper forgotten = make(); }
    EXPECT_EQ(releases(release), 1) << "the destructor is the safety net";
    resetReleases();
    {
        // Two objects are made and two releases are expected. The assignment releases the one
        // second held, and the end of the block releases the one that travelled from first through
        // moved; the emptied wrappers add none.
        Wrapper first = make();
        Wrapper moved = std::move(first);
        Wrapper second = make();
        second = std::move(moved);  // releases second's own object
        EXPECT_EQ(releases(release), 1);
        EXPECT_EQ(first.handle(), 0);
    }
    EXPECT_EQ(releases(release), 2);
}

TEST_F(NimbicGraphics, EveryWrapperReleasesEachReferenceExactlyOnce) {
    onThread([] {
        bindCounting();
        GsDevice::initThreadContext();
        expectReleasedExactlyOnce<GsScene>([] { return GsScene::create(8, 8); }, "destroyGsScene");
        expectReleasedExactlyOnce<GsItem>([] { return GsItem::create(8, 8); }, "destroyGsItem");
        expectReleasedExactlyOnce<GsTexture>([] { return solidTexture(kRed); }, "destroyGsTexture");
        expectReleasedExactlyOnce<GsConstantBuffer>([] { return GsConstantBuffer::create(16); },
                                                    "destroyGsConstantBuffer");
        expectReleasedExactlyOnce<GsFilter>([] { return GsFilter::create(8, 8); }, "destroyGsFilter");
        // Both counters cover the time since the last reset inside the helper, so they can be
        // compared directly.
        EXPECT_EQ(releases("gsFilterDetach"), releases("destroyGsFilter")) << "filters detach before they go";
        expectReleasedExactlyOnce<GsView>([] { return GsView::create(8, 8, 0); }, "destroyGsView");
        expectReleasedExactlyOnce<BlockingAudioMixer>([] { return BlockingAudioMixer::create(); },
                                                      "destroyBlockingAudioMixer");
        expectReleasedExactlyOnce<SoundTouchController>([] { return SoundTouchController::create(150); },
                                                        "destroySoundTouchController");
        {
            // The scene is shared by the outputs made below, so it has to outlive them.
            GsScene scene = GsScene::create(8, 8);
            expectReleasedExactlyOnce<GsOutputRaw>([&] { return GsOutputRaw::create(scene, 8, 8); },
                                                   "destroyGsOutputRaw");
        }

        // Getters hand over new references, released by their wrappers.
        resetReleases();
        {
            GsScene scene = GsScene::create(8, 8);
            GsItem a = GsItem::create(1, 1);
            GsItem b = GsItem::create(1, 1);
            scene.addItem(a);
            scene.addItem(b);
            { std::vector<GsItem> items = scene.items(); }
            // One release for each of the two wrappers in the vector; a and b still hold theirs,
            // which brings the count to 4 after the block.
            EXPECT_EQ(releases("destroyGsItem"), 2);
            GsView view = GsView::create(8, 8, 0);
            view.setSize({640.5, 360.4});
            EXPECT_EQ(view.size(), (Size{641, 360})) << "sides round half away from zero";
            EXPECT_FALSE(view.scene());
            view.setScene(&scene);
            // The temporary scene wrapper dies within this statement and accounts for the first
            // scene release. The empty answer before it had nothing to release, and the scene
            // itself makes the second.
            EXPECT_TRUE(view.scene());
            EXPECT_EQ(releases("destroyGsScene"), 1);
            GsFilter filter = GsFilter::create(8, 8);
            // The discarded result is destroyed at the end of the statement, which gives the one
            // texture release.
            filter.outputTexture();
            EXPECT_EQ(releases("destroyGsTexture"), 1);
            view.destroy();
            view.setScene(&scene);  // a destroyed view never reaches the media core
        }
        EXPECT_EQ(releases("destroyGsItem"), 4);
        EXPECT_EQ(releases("destroyGsScene"), 2);
        EXPECT_EQ(releases("destroyGsView"), 1);

        // destroyAll releases every live view of this thread once; their destructors release nothing more.
        resetReleases();
        {
            GsView first = GsView::create(8, 8, 0);
            GsView second = GsView::create(8, 8, 0);
            EXPECT_EQ(GsView::activeViewCount(), 2u);
            // Both wrappers are still in scope here, so their destructors run after destroyAll and
            // must leave the count at 2.
            GsView::destroyAll();
            EXPECT_EQ(first.handle(), 0);
            EXPECT_EQ(second.handle(), 0);
            EXPECT_EQ(GsView::activeViewCount(), 0u);
        }
        EXPECT_EQ(releases("destroyGsView"), 2);
        GsDevice::uninitThreadContext();
    });
}

}  // namespace
