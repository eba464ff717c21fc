// The editing overlays, read back from the picture a real preview thread presents through the real texture
// plug-in's bridge (Mesa llvmpipe under scripts/test.sh): the frame, handles and rotate handle of a selected
// item unrotated, turned by 90 degrees and zoomed, the snap guides, the rotate handle without its icon, and
// every reference the drawing took released once the thread has ended.
#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>
#include <QtGlobal>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "asset_bundle.h"
#include "detail/library_loader.h"
#include "embedder/engine.h"
#include "embedder/message_port.h"
#include "embedder/worker_thread.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_texture.h"
#include "nimbic/gs_view.h"
#include "nimbic/nimbic_method_channel.h"
#include "render/preview_thread.h"
#include "render_test_support.h"

namespace {

using namespace cutloom;
using namespace rendertest;
using embedder::PixelBuffer;
using embedder::Task;
using embedder::Value;
using embedder::WorkerContext;
using nimbic::GsItem;
using nimbic::GsScene;
using nimbic::GsTexture;
using nimbic::GsView;
using nimbic::Offset;
using nimbic::Size;
using std::chrono::milliseconds;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaCoreEnvironment);

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 180;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBackdrop{0, 0, 128};  // a scene-sized item under everything
constexpr Rgb kItem{200, 200, 0};    // the item the overlays frame

Rgb pixelAt(const PixelBuffer& picture, int x, int y) {
    const std::uint8_t* p = picture.bytes.data() + static_cast<std::size_t>(y) * picture.stride + x * 4;
    return {p[2], p[1], p[0]};
}

bool near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string text(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// How many pixels of the picture are (about) this colour.
int countOf(const PixelBuffer& picture, Rgb colour) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            count += near(pixelAt(picture, x, y), colour, 40) ? 1 : 0;
    return count;
}

GsItem texturedItem(Size size, Offset pos, Rgb colour, std::int32_t z) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                                   static_cast<std::uint8_t>(colour.b), 255});
    std::optional<GsTexture> texture = GsTexture::create(bytes, 2, 2, 8);
    if (!texture) throw std::runtime_error("no texture");
    GsItem item = GsItem::create(size.width, size.height);
    item.setTexture(&*texture);
    item.setShader("rgba");
    item.setPos(pos);
    item.setZ(z);
    return item;
}

// The rotate icon as the bundle has it, turned by quarter turns clockwise.
QImage rotateIcon(int quarterTurns) {
    QImage icon = AssetBundle::image(QStringLiteral("assets/images/preview/rotate.png"))
                      .convertToFormat(QImage::Format_RGBA8888);
    return icon.transformed(QTransform().rotate(90.0 * quarterTurns));
}

// What the 16 x 16 handle shows at (x, y) of the icon over `under`: the bundle's icon is drawn at twice
// its UI size, so each view pixel samples the middle of a 2 x 2 block of texels (their mean, bilinear),
// which is then blended source-over.
Rgb iconOver(const QImage& icon, int x, int y, Rgb under) {
    const int k = icon.width() / 16;
    double r = 0, g = 0, b = 0, a = 0;
    for (int dy = 0; dy < k; ++dy) {
        for (int dx = 0; dx < k; ++dx) {
            const QColor c = icon.pixelColor(x * k + dx, y * k + dy);
            r += c.red();
            g += c.green();
            b += c.blue();
            a += c.alphaF();
        }
    }
    const double n = k * k;
    a /= n;
    const auto mix = [a](double top, int bottom) {
        return static_cast<int>(std::lround(top * a + bottom * (1 - a)));
    };
    return {mix(r / n, under.r), mix(g / n, under.g), mix(b / n, under.b)};
}

struct Probe {
    int x, y;
    Rgb colour;
};

struct IconAt {
    int left, top;     // the 16 x 16 square's top-left pixel
    int quarterTurns;  // -1: the untextured square (black)
};

struct OverlayCase {
    const char* name;
    double userScale = 1;
    Offset pos{20, 10};
    Size size{100, 50};
    double rotation = 0;
    bool selected = true;
    bool withItems = true;
    double clampX = kNone;
    double clampY = kNone;
    std::vector<Probe> probes = {};
    std::optional<IconAt> icon = std::nullopt;
    bool anyRed = true;
    bool anyGreen = false;
};

// View 320 x 180 showing a 320 x 180 scene without padding: at user scale 1 a scene pixel is a view pixel and
// the view centre (160, 90) is the scene centre. The item (100 x 50 at (20, 10)) then spans x 130..229 and
// y 75..124 (pixels), its frame lines lie on the pixels just inside and outside its sides.
// clang-format off
const OverlayCase kOverlays[] = {
    {.name = "UnrotatedSelectedItem",
     .probes = {
         // left edge: 2 px (129, 130) over 52 px (74..125), the item just inside, the backdrop outside
         {129, 90, kRed}, {130, 90, kRed}, {128, 90, kBackdrop}, {131, 90, kItem}, {129, 74, kRed}, {129, 125, kRed},
         // top, bottom and right edges
         {150, 74, kRed}, {150, 75, kRed}, {150, 73, kBackdrop}, {150, 76, kItem},
         {150, 124, kRed}, {150, 125, kRed}, {150, 126, kBackdrop}, {150, 123, kItem},
         {229, 90, kRed}, {230, 90, kRed}, {231, 90, kBackdrop}, {228, 90, kItem},
         // 8 x 8 squares centred on the corners (top-left spans 126..133 x 71..78) ...
         {126, 71, kRed}, {133, 78, kRed}, {125, 71, kBackdrop}, {126, 70, kBackdrop}, {134, 76, kItem},
         {226, 121, kRed}, {233, 128, kRed}, {234, 128, kBackdrop}, {233, 71, kRed}, {126, 128, kRed},
         // ... and on the edge midpoints
         {126, 100, kRed}, {125, 100, kBackdrop}, {233, 100, kRed},
         {176, 71, kRed}, {183, 71, kRed}, {184, 71, kBackdrop}, {180, 128, kRed}, {180, 129, kBackdrop}},
     .icon = IconAt{172, 47, 0}},
    // Turned clockwise by 90 degrees about its centre (180, 100): its top edge now faces right. The corners go
    // to (205, 50), (205, 150), (155, 50), (155, 150); the rotate handle sits 20 px right of the top edge's
    // middle (205, 100), at (225, 100).
    {.name = "ItemTurnedBy90Degrees",
     .rotation = std::numbers::pi / 2,
     .probes = {
         // the left edge, now horizontal along y = 50, and the top edge, now vertical along x = 205
         {165, 49, kRed}, {165, 50, kRed}, {165, 48, kBackdrop}, {165, 51, kItem},
         {204, 80, kRed}, {205, 80, kRed}, {206, 80, kBackdrop}, {203, 80, kItem},
         // the item itself turned: taller than wide now
         {180, 60, kItem}, {180, 140, kItem}, {150, 100, kBackdrop}, {210, 120, kBackdrop},
         // squares on the turned corners and on the left edge's middle, now at the top
         {201, 46, kRed}, {208, 53, kRed}, {209, 46, kBackdrop}, {151, 146, kRed}, {158, 153, kRed},
         {176, 46, kRed}, {183, 53, kRed}},
     .icon = IconAt{217, 92, 1}},
    // At user scale 2 the item spans x 100..299 and y 60..159, but lines stay 2 px, squares 8 px and the rotate
    // handle 16 px, 20 px above the top edge.
    {.name = "ZoomedView",
     .userScale = 2,
     .probes = {
         {99, 80, kRed}, {100, 80, kRed}, {98, 80, kBackdrop}, {101, 80, kItem},
         {150, 59, kRed}, {150, 60, kRed}, {150, 58, kBackdrop}, {150, 61, kItem},
         {96, 56, kRed}, {103, 63, kRed}, {95, 56, kBackdrop}, {96, 55, kBackdrop}, {104, 57, kBackdrop}},
     .icon = IconAt{192, 32, 0}},
    // Guides: view pixels from the view centre, 2 px wide across the whole view; unselected items get no frame.
    {.name = "NoGuideWithoutClamps", .selected = false, .anyRed = false},
    {.name = "VerticalGuideOnly", .selected = false, .clampX = 30,
     .probes = {{189, 0, kGreen}, {190, 179, kGreen}, {189, 100, kGreen}, {188, 5, kBackdrop}, {191, 5, kBackdrop}},
     .anyRed = false, .anyGreen = true},
    {.name = "HorizontalGuideOnly", .selected = false, .clampY = -40,
     .probes = {{0, 49, kGreen}, {319, 50, kGreen}, {5, 48, kBackdrop}, {5, 51, kBackdrop}, {150, 100, kItem}},
     .anyRed = false, .anyGreen = true},
    {.name = "BothGuides", .selected = false, .clampX = -100, .clampY = 60,
     .probes = {{59, 10, kGreen}, {60, 170, kGreen}, {10, 149, kGreen}, {300, 150, kGreen}, {61, 10, kBackdrop}},
     .anyRed = false, .anyGreen = true},
    // Guides need an item in the scene.
    {.name = "NoGuideInASceneWithoutItems", .selected = false, .withItems = false, .clampX = 30, .clampY = 10,
     .probes = {{190, 5, kBlack}, {5, 100, kBlack}},
     .anyRed = false},
};
// clang-format on

// Warnings logged on any thread while a test runs.
std::mutex g_logMutex;
std::vector<std::string> g_warnings;  // guarded by g_logMutex
QtMessageHandler g_previousHandler = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg) {
        std::lock_guard lock(g_logMutex);
        g_warnings.push_back(message.toStdString());
    }
    if (g_previousHandler) g_previousHandler(type, context, message);
}

class PreviewPicture : public MediaCoreTest {
  protected:
    void SetUp() override {
        MediaCoreTest::SetUp();
        if (IsSkipped()) return;
        coreCalls().reset();
        void* plugin = nimbic::detail::LibraryLoader::open("libnimbic.so");
        auto registerPlugin = reinterpret_cast<void (*)(embedder::PluginRegistrar*)>(
            nimbic::detail::LibraryLoader::lookupOf(plugin)("NimbicPluginRegister"));
        registerPlugin(&engine_.registrarFor("NimbicPlugin"));
        nimbic::NimbicPlatform::setInstance(
            std::make_shared<nimbic::MethodChannelNimbic>(engine_.uiMessenger()));
        ASSERT_TRUE(runner_.runTask([this]() -> Task<void> {
            const nimbic::NimbicCore core;
            textureId_ = co_await core.registerTexture();
            if (textureId_) bridge_ = co_await core.output(*textureId_);
        }));
        ASSERT_TRUE(textureId_ && bridge_);
        g_previousHandler = qInstallMessageHandler(recordWarning);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        qInstallMessageHandler(g_previousHandler);
        {
            std::lock_guard lock(g_logMutex);
            g_warnings.clear();
        }
        if (textureId_) {
            EXPECT_TRUE(runner_.runTask(
                [this]() -> Task<void> { co_await nimbic::NimbicCore().unregisterTexture(*textureId_); }));
        }
        nimbic::NimbicPlatform::setInstance(nullptr);
    }

    // Runs a preview thread until its first frame is presented, stops it, and answers that picture.
    std::shared_ptr<const PixelBuffer> drawOnce(PreviewThread::Options options) {
        std::shared_ptr<const PixelBuffer> picture;
        std::unique_ptr<PreviewThread> preview;
        embedder::MessagePort ticks(runner_.loop(), [&](Value, embedder::MessageReply reply) {
            if (!picture) {
                picture = engine_.textures().texture(*textureId_)->copyPixelBuffer();
                // The thread still runs, its first frame drawn: what the hook took is already given back.
                const CoreCalls& calls = coreCalls();
                releasedAfterDraw_ = calls.sceneGets.load() > 0 &&
                                     calls.viewsReleased.load() == calls.sceneGets.load() &&
                                     calls.scenesReleased.load() == calls.scenesTaken.load() &&
                                     calls.itemsReleased.load() == calls.itemsTaken.load();
                [](PreviewThread& thread, LoopRunner& runner) -> Task<void> {
                    co_await thread.stop();
                    runner.finish();
                }(*preview, runner_)
                                                                     .detach();
            }
            reply.send(Value());
        });
        options.bindMediaCore = bindCountingCoreCalls;
        options.wait = [port = ticks.sendPort()](WorkerContext& context, PreviewLoop::Clock::time_point) {
            return [](embedder::SendPort port, WorkerContext& context) -> Task<bool> {
                const std::optional<Value> answer = co_await port.request(Value(0));
                coreCalls().tick = coreCalls().tick.load() + 1;
                co_return answer.has_value() && !context.exitRequested();
            }(port, context);
        };
        ::testing::internal::CaptureStdout();
        const bool ended = runner_.run([&] {
            preview = std::make_unique<PreviewThread>(options);
            preview->start();
        });
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(preview->isRunning());
        return picture;
    }

    LoopRunner runner_;
    embedder::Engine engine_{runner_.loop()};
    std::optional<std::int64_t> textureId_;
    std::optional<std::int64_t> bridge_;
    bool releasedAfterDraw_ = false;
};

void PrintTo(const OverlayCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewOverlays : public PreviewPicture, public ::testing::WithParamInterface<OverlayCase> {};

void expectIcon(const PixelBuffer& picture, const IconAt& at) {
    const QImage icon = at.quarterTurns >= 0 ? rotateIcon(at.quarterTurns) : QImage();
    if (!icon.isNull()) {
        ASSERT_EQ(icon.width(), icon.height());
        ASSERT_TRUE(icon.width() == 16 || icon.width() == 32)
            << "a picture the test can sample: " << icon.width();
    }
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Rgb expected = at.quarterTurns >= 0 ? iconOver(icon, x, y, kBackdrop) : kBlack;
            const Rgb actual = pixelAt(picture, at.left + x, at.top + y);
            if (near(actual, expected)) continue;
            if (wrong++ == 0)
                first = "at (" + std::to_string(at.left + x) + ", " + std::to_string(at.top + y) +
                        "): " + text(actual) + " instead of " + text(expected);
        }
    }
    EXPECT_EQ(wrong, 0) << "the rotate handle differs in " << wrong << " pixels, first " << first;
    // The square is 16 px: the pixels just outside it are not the handle.
    EXPECT_TRUE(near(pixelAt(picture, at.left - 1, at.top + 8), kBackdrop));
    EXPECT_TRUE(near(pixelAt(picture, at.left + 16, at.top + 8), kBackdrop));
}

void expectProbes(const PixelBuffer& picture, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes) {
        const Rgb actual = pixelAt(picture, probe.x, probe.y);
        EXPECT_TRUE(near(actual, probe.colour)) << "(" << probe.x << ", " << probe.y << ") is "
                                                << text(actual) << ", expected " << text(probe.colour);
    }
}

TEST_P(PreviewOverlays, ReadBackFromThePresentedPicture) {
    const OverlayCase& c = GetParam();
    GsScene scene = GsScene::create(kViewWidth, kViewHeight);
    GsItem backdrop = texturedItem({kViewWidth, kViewHeight}, {0, 0}, kBackdrop, 0);
    GsItem item = texturedItem(c.size, c.pos, kItem, 1);
    item.setRotation(c.rotation);
    item.setSelected(c.selected);
    if (c.withItems) {
        scene.addItem(backdrop);
        scene.addItem(item);
        scene.sortItem();
    }
    GsView view = GsView::create(kViewWidth, kViewHeight, *bridge_);
    view.setBackgroundColor(0.2, 0.2, 0.2);
    view.previewPadding(0);
    view.setScene(&scene);
    view.userScale(c.userScale);
    view.setClampX(c.clampX);
    view.setClampY(c.clampY);
    view.attach();
    ASSERT_DOUBLE_EQ(view.previewScale(), c.userScale);

    const std::shared_ptr<const PixelBuffer> picture = drawOnce({});
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, kViewWidth);
    ASSERT_EQ(picture->height, kViewHeight);
    expectProbes(*picture, c.probes);
    if (c.icon) expectIcon(*picture, *c.icon);
    EXPECT_EQ(countOf(*picture, kRed) > 0, c.anyRed) << "red pixels: " << countOf(*picture, kRed);
    EXPECT_EQ(countOf(*picture, kGreen) > 0, c.anyGreen) << "green pixels: " << countOf(*picture, kGreen);

    EXPECT_TRUE(releasedAfterDraw_) << "view, scene and item references released when drawView returned";
    EXPECT_EQ(coreCalls().itemsTaken.load(), c.withItems ? 2 * coreCalls().scenesTaken.load() : 0);
    coreCalls().expectAllReleased();
    EXPECT_EQ(embedder::WorkerThread::runningThreads(), 0);

    view.detach();
    view.destroy();
    item.destroy();
    backdrop.destroy();
    scene.destroy();
}

INSTANTIATE_TEST_SUITE_P(Probes, PreviewOverlays, ::testing::ValuesIn(kOverlays),
                         [](const ::testing::TestParamInfo<OverlayCase>& info) { return info.param.name; });

// An icon that does not decode costs one log line; the thread goes on drawing the frame and an untextured
// (black) square in the rotate handle's place, and ends as usual.
TEST_F(PreviewPicture, UndecodableIconLeavesTheHandleUntextured) {
    GsScene scene = GsScene::create(kViewWidth, kViewHeight);
    GsItem backdrop = texturedItem({kViewWidth, kViewHeight}, {0, 0}, kBackdrop, 0);
    GsItem item = texturedItem({100, 50}, {20, 10}, kItem, 1);
    item.setSelected(true);
    scene.addItem(backdrop);
    scene.addItem(item);
    scene.sortItem();
    GsView view = GsView::create(kViewWidth, kViewHeight, *bridge_);
    view.previewPadding(0);
    view.setScene(&scene);
    view.attach();

    PreviewThread::Options options;
    options.rotateIcon = QByteArray("\x89PNG but not really", 19);
    const std::shared_ptr<const PixelBuffer> picture = drawOnce(options);
    ASSERT_TRUE(picture);
    expectProbes(*picture, {{129, 90, kRed}, {126, 71, kRed}, {131, 90, kItem}});
    expectIcon(*picture, IconAt{172, 47, -1});
    std::vector<std::string> warnings;
    {
        std::lock_guard lock(g_logMutex);
        warnings = g_warnings;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("rotate icon"), std::string::npos) << warnings[0];
    coreCalls().expectAllReleased();

    view.detach();
    view.destroy();
    item.destroy();
    backdrop.destroy();
    scene.destroy();
}

}  // namespace
