// The crop editor on the real stack: the texture channel's plug-in on an embedder engine, the preview render
// thread drawing the editor's own view (headless EGL, llvmpipe), the editor's texture widget showing it. The
// frame's geometry rules as tables, then drags through QTest on the frame, the radio buttons, and the
// creation and release of texture, view and scene by tab switches and slice switches (live counts).

#include <dlfcn.h>

#include <cmath>

#include "asset_bundle.h"
#include "embedder/qt/qt_embedding.h"
#include "embedder/qt/texture_widget.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_view.h"
#include "nimbic/nimbic_method_channel.h"
#include "render/render_manager.h"
#include "ui/widget/edit/crop_frame_region.h"
#include "ui/widget/edit/crop_geometry.h"
#include "ui/widget/edit/image_edit_widget.h"
#include "ui/widget/edit/media_crop_widget.h"
#include "ui/widget/edit/media_panel.h"
#include "ui/widget/edit/video_edit_widget.h"
#include "ui/widget/parts/styled_radio_button.h"
#include "ui/widget/settings_loader.h"
#include "ui_edit_support.h"

namespace {

using namespace edittest;
namespace geometry = crop_geometry;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_edit_crop"));

constexpr QRgb kRed = qRgb(255, 0, 0);

bool near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << "left";
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << "top";
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << "height";
}

// --- The geometry rules -----------------------------------------------------------------------------------

// A box of 208 x 108 view pixels over a 400 x 200 source: 2 source pixels per view pixel across, 2 down.
const QSizeF kBox{208, 108};
const QSizeF kSource{400, 200};

TEST(CropGeometry, TheFrameMapsTheCropIntoThePictureAreaInsetByFour) {
    expectRect(geometry::paintRect(kBox, kSource, {0, 0, 400, 200}), {4, 4, 200, 100});
    expectRect(geometry::paintRect(kBox, kSource, {100, 50, 200, 100}), {54, 29, 100, 50});
    EXPECT_TRUE(geometry::paintRect(kBox, {0, 0}, {0, 0, 0, 0}).isEmpty()) << "a source of no size";
}

TEST(CropGeometry, HandlesAreTriedCornersFirstWithHalfOpenSquares) {
    const QRectF frame{4, 4, 200, 100};
    struct Case {
        QPointF at;
        int id;
        QPointF anchor;
    };
    const std::vector<Case> cases = {
        {{4, 4}, 5, {204, 104}},      {{204, 4}, 6, {4, 104}},  {{4, 104}, 9, {204, 4}},
        {{204, 104}, 10, {4, 4}},     {{4, 54}, 1, {204, 104}}, {{104, 4}, 4, {204, 104}},
        {{204, 54}, 2, {4, 4}},       {{104, 104}, 8, {4, 4}},  {{0, 0}, 5, {204, 104}},
        {{7.9, 7.9}, 5, {204, 104}},  {{8, 4}, 0, {}},          {{100, 54}, 0, {}},
        {{207.9, 107.9}, 10, {4, 4}}, {{208, 104}, 0, {}},
    };
    for (const Case& c : cases) {
        const std::optional<geometry::Handle> handle = geometry::handleAt(c.at, frame);
        EXPECT_EQ(handle ? handle->id : 0, c.id) << c.at.x() << ", " << c.at.y();
        if (handle && c.id != 0) {
            EXPECT_EQ(handle->anchor, c.anchor) << c.id;
        }
    }
    // On a frame of 8 x 8 view pixels the squares overlap: the corners come first, in the order 5, 6, 9, 10.
    const QRectF tiny{50, 50, 8, 8};
    EXPECT_EQ(geometry::handleAt({53, 53}, tiny)->id, 5);
    EXPECT_EQ(geometry::handleAt({54, 54}, tiny)->id, 10) << "the right and bottom sides are open";
    EXPECT_EQ(geometry::handleAt({57, 51}, tiny)->id, 6);
    EXPECT_EQ(geometry::handleAt({51, 59}, tiny)->id, 9);
}

TEST(CropGeometry, MovingKeepsTheFrameInsideThePictureAndTheCropsSize) {
    struct Case {
        const char* name;
        QRectF crop;
        QPointF to;  // the pointer, pressed at (100, 50)
        QRectF expected;
    };
    const std::vector<Case> cases = {
        {"uncropped: nothing moves", {0, 0, 400, 200}, {160, 90}, {0, 0, 400, 200}},
        {"uncropped, other way", {0, 0, 400, 200}, {-100, -100}, {0, 0, 400, 200}},
        {"inside", {100, 50, 200, 100}, {110, 45}, {120, 40, 200, 100}},
        {"pushed back at the left and top", {100, 50, 200, 100}, {0, 0}, {0, 0, 200, 100}},
        {"pushed back at the right and bottom", {100, 50, 200, 100}, {300, 300}, {200, 100, 200, 100}},
    };
    for (const Case& c : cases) {
        geometry::Drag drag{{100, 50}, {}, {}};
        const QRectF frame = geometry::paintRect(kBox, kSource, c.crop);
        expectRect(geometry::moveRect(c.to, frame, kBox, kSource, c.crop, drag), c.expected);
    }
    // The applied offset makes steps relative: a second step to the same point moves nothing more.
    geometry::Drag drag{{100, 50}, {}, {}};
    QRectF crop{100, 50, 200, 100};
    crop = geometry::moveRect({110, 50}, geometry::paintRect(kBox, kSource, crop), kBox, kSource, crop, drag);
    crop = geometry::moveRect({110, 50}, geometry::paintRect(kBox, kSource, crop), kBox, kSource, crop, drag);
    expectRect(crop, {120, 50, 200, 100});
}

TEST(CropGeometry, StretchingMovesOnlyTheHandlesEdgesAndKeepsEightViewPixels) {
    const QRectF whole{0, 0, 400, 200};
    const QRectF frame = geometry::paintRect(kBox, kSource, whole);
    struct Case {
        const char* name;
        int id;
        QPointF to;  // from the handle's point
        QRectF expected;
    };
    const std::vector<Case> cases = {
        {"bottom-right to far top-left: 8 x 8 view pixels", 10, {-50, -50}, {0, 0, 16, 16}},
        {"top-left to far bottom-right", 5, {500, 500}, {384, 184, 16, 16}},
        {"left edge inwards", 1, {44, 80}, {80, 0, 320, 200}},
        {"left edge far out", 1, {-30, 54}, {0, 0, 400, 200}},
        {"right edge far out", 2, {600, 54}, {0, 0, 400, 200}},
        {"top edge down", 4, {104, 24}, {0, 40, 400, 160}},
        {"bottom edge up past the top", 8, {104, -20}, {0, 0, 400, 16}},
        {"top-right inwards", 6, {150, 30}, {0, 52, 292, 148}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geometry::Drag drag;
        drag.handle = *geometry::handleAt(geometry::handlePoint(c.id, frame), frame);
        ASSERT_EQ(drag.handle.id, c.id);
        drag.press = drag.handle.point;
        expectRect(geometry::stretchRect(c.to, kBox, kSource, whole, drag), c.expected);
    }
}

TEST(CropGeometry, OnlyABoxWithRoomForTheSmallestFrameTakesDrags) {
    for (const auto& [box, takes] : {std::pair{QSizeF(208, 108), true}, std::pair{QSizeF(16, 16), true},
                                     std::pair{QSizeF(15.9, 40), false}, std::pair{QSizeF(40, 15), false},
                                     std::pair{QSizeF(1, 1), false}, std::pair{QSizeF(566, 1), false}})
        EXPECT_EQ(geometry::takesDrags(box), takes) << box.width() << " x " << box.height();
}

// --- The editor on the real stack -------------------------------------------------------------------------

class CropEditorTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (IsSkipped()) return;
        // The texture channel's plug-in, as the host registers it (the binding opened the library already).
        void* plugin = dlopen("libnimbic.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(plugin, nullptr) << dlerror();
        auto registerPlugin =
            reinterpret_cast<void (*)(embedder::PluginRegistrar*)>(dlsym(plugin, "NimbicPluginRegister"));
        ASSERT_NE(registerPlugin, nullptr);
        registerPlugin(&embedding_.engine().registrarFor("NimbicPlugin"));
        dlclose(plugin);
        registerPrograms();
        RenderManager::instance().markUiThread();
        RenderManager::instance().startPreview();
        preview_ = true;
        window_->resize(600, 500);
        image_ = addImage(160, 90, folder_.filePath(QStringLiteral("red.png")), 0, 5000, kRed);
    }
    void TearDown() override {
        delete panel_.data();
        if (preview_) {
            bool stopped = false;
            [](bool& done) -> embedder::Task<void> {
                co_await RenderManager::instance().stopPreview();
                done = true;
            }(stopped)
                                  .detach();
            EXPECT_TRUE(waitUntil([&] { return stopped; }));
        }
        PanelFixture::TearDown();
    }

    static void registerPrograms() {
        static bool done = false;
        if (done) return;
        done = true;
        for (const char* program : SettingsLoader::kShaderPrograms)
            nimbic::GsDevice::addShader(
                program, AssetBundle::read(AssetBundle::vertexShaderOf(QLatin1String(program))).toStdString(),
                AssetBundle::read(SettingsLoader::fragmentShaderPath(program)).toStdString());
    }

    MediaPanel::Services services() {
        MediaPanel::Services services;
        services.notifyRealTime = [] { RenderManager::instance().notifyRealTimePreview(); };
        services.makeCropPage = [this](EditorContext& editor, QWidget* parent) -> QWidget* {
            MediaCropWidget::Services crop;
            crop.textures = std::make_shared<nimbic::MethodChannelNimbic>(embedding_.engine().uiMessenger());
            crop.registrar = &embedding_.engine().textures();
            crop.notifyRealTime = [] { RenderManager::instance().notifyRealTimePreview(); };
            return new MediaCropWidget(editor, std::move(crop), parent);
        };
        return services;
    }
    // The image panel on its crop tab, its view made.
    MediaCropWidget* openCrop(const std::shared_ptr<EditSlice>& slice) {
        auto* panel = open<ImageEditWidget>(slice, services());
        panel->selectTab(MediaPanel::Tab::Crop);
        auto* crop = qobject_cast<MediaCropWidget*>(panel->page());
        if (crop == nullptr) {
            ADD_FAILURE() << "no crop editor on the crop tab";
            return nullptr;
        }
        if (!waitUntil([&] { return crop->view() != nullptr; })) ADD_FAILURE() << "no view made";
        return crop;
    }
    MediaPanel* panel() { return qobject_cast<MediaPanel*>(panel_.data()); }
    // Live textures of the channel among the ids handed out so far.
    int liveTextures(std::int64_t upTo) {
        int count = 0;
        for (std::int64_t id = 1; id <= upTo; ++id)
            if (embedding_.engine().textures().texture(id)) ++count;
        return count;
    }
    // A drag with the primary button: the pointer rests at `from` (the hover finds the handle), is pressed,
    // moves through the points and is released at the last.
    static void drag(QWidget* region, QPoint from, const std::vector<QPoint>& through) {
        hold(region, from, through);
        QTest::mouseRelease(region, Qt::LeftButton, {}, through.empty() ? from : through.back());
    }
    // The same drag, still held at the last point.
    static void hold(QWidget* region, QPoint from, const std::vector<QPoint>& through) {
        QTest::mouseMove(region, from);
        QTest::mousePress(region, Qt::LeftButton, {}, from);
        for (const QPoint& p : through)
            QTest::mouseMove(region, p);
    }

    embedder::QtEmbedding embedding_;
    bool preview_ = false;
    std::shared_ptr<EditImageSlice> image_;
};

TEST_F(CropEditorTest, ShowsTheWholePictureInItsOwnBlackViewWithTheFrameAroundIt) {
    MediaCropWidget* crop = openCrop(image_);
    ASSERT_NE(crop, nullptr);
    QWidget* box = crop->pictureBox();
    ASSERT_NE(box, nullptr);
    const int w = box->width();
    const int h = box->height();
    // The box has the scene's aspect (160:90) and the view its size; the texture is inset by 4 px.
    EXPECT_NEAR(double(w) / h, 160.0 / 90.0, 0.02);
    ASSERT_NE(crop->scene(), nullptr);
    EXPECT_EQ(crop->scene()->size(), (nimbic::Size{160, 90}));
    EXPECT_EQ(crop->view()->size(), (nimbic::Size{double(w), double(h)}));
    EXPECT_EQ(crop->textureWidget()->geometry(), QRect(4, 4, w - 8, h - 8));
    EXPECT_EQ(crop->view()->scene()->handle(), crop->scene()->handle())
        << "the view shows the editor's scene";
    ASSERT_NE(image_->cropPreviewItem(), nullptr);
    EXPECT_EQ(crop->scene()->items().size(), 1U);
    // The radio buttons show the item's keep-aspect flag.
    EXPECT_EQ(crop->keepRateButton()->isChosen(), image_->gsItem()->isKeepAspect());
    EXPECT_NE(crop->fillButton()->isChosen(), image_->gsItem()->isKeepAspect());
    // The uncropped frame: the whole picture area.
    expectRect(crop->frameRegion()->frame(), QRectF(QPointF(4, 4), QPointF(w - 4, h - 4)));
    // The preview thread draws the view: the red picture shows, unadjusted, in the middle of the texture.
    const QPoint middle(crop->textureWidget()->width() / 2, crop->textureWidget()->height() / 2);
    EXPECT_TRUE(waitUntil([&] {
        RenderManager::instance().notifyRealTimePreview();
        return near(crop->textureWidget()->grab().toImage().pixel(middle), kRed);
    })) << "the picture never showed";
}

TEST_F(CropEditorTest, DraggingTheFrameOfAnUncroppedPictureMovesNothingButRecordsOneStep) {
    MediaCropWidget* crop = openCrop(image_);
    ASSERT_NE(crop, nullptr);
    QWidget* region = crop->frameRegion();
    const QPoint middle(region->width() / 2, region->height() / 2);
    const std::string before = saved();

    // A click on the frame without moving records nothing.
    drag(region, middle, {});
    EXPECT_EQ(stack().undoCount(), 0U);
    // A secondary button does nothing at all.
    QTest::mousePress(region, Qt::RightButton, {}, middle);
    QTest::mouseMove(region, middle + QPoint(-40, -30));
    QTest::mouseRelease(region, Qt::RightButton, {}, middle + QPoint(-40, -30));
    EXPECT_EQ(stack().undoCount(), 0U);

    drag(region, middle, {middle + QPoint(30, 20), middle + QPoint(-500, -500), middle + QPoint(500, 9)});
    expectRect(image_->cropRect(), {0, 0, 160, 90});
    ASSERT_EQ(stack().undoCount(), 1U) << "the release records a step whose two rectangles are equal";
    EXPECT_EQ(saved(), before);
    stack().undo();
    expectRect(image_->cropRect(), {0, 0, 160, 90});
}

TEST_F(CropEditorTest, StretchingByHandlesStopsAtEightViewPixelsAndAtThePictureBorder) {
    MediaCropWidget* crop = openCrop(image_);
    ASSERT_NE(crop, nullptr);
    CropFrameRegion* region = crop->frameRegion();
    const int w = region->width();
    const int h = region->height();
    const double sx = 160.0 / (w - 8);
    const double sy = 90.0 / (h - 8);
    const std::string uncropped = saved();

    // Bottom-right towards and past the top-left corner: the frame stops at 8 x 8 view pixels.
    drag(region, {w - 4, h - 4}, {{w / 2, h / 2}, {0, 0}, {-40, -40}});
    expectRect(image_->cropRect(), {0, 0, 8 * sx, 8 * sy});
    EXPECT_EQ(region->cursorShape(), CropFrameRegion::Cursor::Precise) << "released over a handle";
    ASSERT_EQ(stack().undoCount(), 1U);
    const std::string small = saved();
    stack().undo();
    expectRect(image_->cropRect(), {0, 0, 160, 90});
    EXPECT_EQ(saved(), uncropped);
    stack().redo();
    EXPECT_EQ(saved(), small);
    stack().undo();
    stack().clearHistory();

    // The left edge's middle, 40 px in and 25 px down: only left and width change.
    drag(region, {4, h / 2}, {{24, h / 2 + 10}, {44, h / 2 + 25}});
    expectRect(image_->cropRect(), {40 * sx, 0, 160 - 40 * sx, 90});
    EXPECT_EQ(stack().undoCount(), 1U);
    // The right edge's middle dragged far outside: the edge stays on the picture's border.
    const QRectF frame = region->frame();
    drag(region, {w - 4, int(std::lround(frame.center().y()))}, {{w + 300, h + 300}});
    expectRect(image_->cropRect(), {40 * sx, 0, 160 - 40 * sx, 90});
    EXPECT_EQ(stack().undoCount(), 2U);
    // Then the frame moved as a whole to the left end: its size stays.
    drag(region, frame.center().toPoint(), {frame.center().toPoint() + QPoint(-300, 0)});
    expectRect(image_->cropRect(), {0, 0, 160 - 40 * sx, 90});
    ASSERT_EQ(stack().undoCount(), 3U);
    stack().undo();
    expectRect(image_->cropRect(), {40 * sx, 0, 160 - 40 * sx, 90});
}

// A drag still in progress when the editor goes or another slice comes under edit is recorded as its release
// would: one step on the slice it began on, and the project counts as changed.
TEST_F(CropEditorTest, ADragInProgressIsRecordedWhenTheEditorGoesOrShowsAnotherSlice) {
    auto square = addImage(64, 64, folder_.filePath(QStringLiteral("square.png")), 5000);
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"the panel closes", [this] { delete panel_.data(); }},
        {"another slice", [this, square] { editor_->viewport().setEditingSlice(square); }},
    };
    for (const auto& [what, ending] : endings) {
        SCOPED_TRACE(what);
        MediaCropWidget* crop = openCrop(image_);
        ASSERT_NE(crop, nullptr);
        CropFrameRegion* region = crop->frameRegion();
        const QPoint corner(region->width() - 4, region->height() - 4);
        const std::string before = saved();
        hold(region, corner, {corner / 2});
        ending();
        EXPECT_LT(image_->cropRect().width(), 160);
        ASSERT_EQ(stack().undoCount(), 1U);
        EXPECT_TRUE(stack().isChanged());
        stack().undo();
        EXPECT_EQ(saved(), before);
        stack().clearHistory();
        delete panel_.data();
    }
    EXPECT_EQ(square->cropRect(), QRectF(0, 0, 64, 64)) << "the other slice was never cropped";
}

// An undo during a drag that replaces the crop makes the rest of the drag a new one from the crop as it is
// then: the release records a step from it, and undoing everything gives back the uncropped picture.
TEST_F(CropEditorTest, AnUndoDuringADragStartsTheRestOfItAnew) {
    MediaCropWidget* crop = openCrop(image_);
    ASSERT_NE(crop, nullptr);
    CropFrameRegion* region = crop->frameRegion();
    const int w = region->width();
    const int h = region->height();
    const std::string uncropped = saved();
    drag(region, {w - 4, h - 4}, {{w / 2, h / 2}});
    ASSERT_EQ(stack().undoCount(), 1U);
    const QPoint inside = region->frame().center().toPoint();
    hold(region, inside, {inside + QPoint(20, 10)});
    stack().undo();  // the first drag: the whole picture again
    expectRect(image_->cropRect(), {0, 0, 160, 90});
    QTest::mouseMove(region, inside + QPoint(40, 20));
    QTest::mouseRelease(region, Qt::LeftButton, {}, inside + QPoint(40, 20));
    expectRect(image_->cropRect(), {0, 0, 160, 90});  // the uncropped frame cannot move
    while (stack().canUndo())
        stack().undo();
    EXPECT_EQ(saved(), uncropped);
}

// A panel squeezed until the picture area is lower than the smallest frame: a drag writes nothing.
TEST_F(CropEditorTest, ABoxWithoutRoomForTheSmallestFrameTakesNoDrag) {
    MediaCropWidget* crop = openCrop(image_);
    ASSERT_NE(crop, nullptr);
    window_->resize(30, 40);
    crop->resize(30, 40);
    QCoreApplication::processEvents();
    CropFrameRegion* region = crop->frameRegion();
    ASSERT_FALSE(geometry::takesDrags(QSizeF(region->size())))
        << region->width() << " x " << region->height();
    const int w = region->width();
    const int h = region->height();
    drag(region, {w - 4, h - 4}, {{0, 0}, {w, h}, {-5, -5}});
    drag(region, {w / 2, h / 2}, {{w, h}});
    expectRect(image_->cropRect(), {0, 0, 160, 90});
    EXPECT_EQ(stack().undoCount(), 0U);
}

TEST_F(CropEditorTest, TheRadioButtonsSetKeepAspectWithoutAStepAndMarkTheProjectChanged) {
    image_->gsItem()->setKeepAspect(true);
    MediaCropWidget* crop = openCrop(image_);
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(crop->keepRateButton()->isChosen());
    ASSERT_FALSE(stack().isChanged());
    QTest::mouseClick(crop->fillButton(), Qt::LeftButton);
    EXPECT_FALSE(image_->gsItem()->isKeepAspect());
    EXPECT_TRUE(crop->fillButton()->isChosen());
    EXPECT_FALSE(crop->keepRateButton()->isChosen());
    EXPECT_TRUE(stack().isChanged());
    QTest::mouseClick(crop->keepRateButton(), Qt::LeftButton);
    EXPECT_TRUE(image_->gsItem()->isKeepAspect());
    EXPECT_TRUE(crop->keepRateButton()->isChosen());
    EXPECT_EQ(stack().undoCount(), 0U);
}

TEST_F(CropEditorTest, EachShowingOfTheTabCreatesTextureViewAndSceneAndReleasesThem) {
    auto* panel = open<ImageEditWidget>(image_, services());
    EXPECT_EQ(nimbic::GsView::activeViewCount(), 0U);
    panel->selectTab(MediaPanel::Tab::Crop);
    // Layouts while the first view is being made do not make a second one.
    window_->resize(640, 520);
    QCoreApplication::processEvents();
    window_->resize(600, 500);
    auto* crop = qobject_cast<MediaCropWidget*>(panel->page());
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(waitUntil([&] { return crop->view() != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(nimbic::GsView::activeViewCount(), 1U);
    const std::int64_t firstId = *crop->textureId();
    EXPECT_EQ(liveTextures(firstId), 1);
    std::weak_ptr<const nimbic::GsItem> firstItem = image_->cropPreviewItem();
    ASSERT_FALSE(firstItem.expired());

    panel->selectTab(MediaPanel::Tab::Material);
    EXPECT_EQ(nimbic::GsView::activeViewCount(), 0U) << "the view goes with the editor";
    EXPECT_EQ(image_->cropPreviewItem(), nullptr);
    EXPECT_TRUE(firstItem.expired()) << "the scene and its item are released";
    EXPECT_TRUE(waitUntil([&] { return liveTextures(firstId) == 0; })) << "the texture is unregistered";

    panel->selectTab(MediaPanel::Tab::Crop);
    crop = qobject_cast<MediaCropWidget*>(panel->page());
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(waitUntil([&] { return crop->view() != nullptr; }));
    EXPECT_NE(*crop->textureId(), firstId) << "a new texture";
    EXPECT_EQ(liveTextures(*crop->textureId()), 1);
    EXPECT_EQ(nimbic::GsView::activeViewCount(), 1U);
    EXPECT_NE(crop->scene()->handle(), 0);
    EXPECT_NE(image_->cropPreviewItem(), nullptr);

    delete panel_.data();
    EXPECT_EQ(nimbic::GsView::activeViewCount(), 0U);
    EXPECT_TRUE(waitUntil([&] { return liveTextures(firstId + 1) == 0; }));
}

TEST_F(CropEditorTest, AnotherSliceKeepsTheTextureAndRemakesViewAndSceneAndASourceOfNoSizeGetsNone) {
    MediaCropWidget* crop = openCrop(image_);
    ASSERT_NE(crop, nullptr);
    const std::int64_t texture = *crop->textureId();
    auto square = addImage(64, 64, folder_.filePath(QStringLiteral("square.png")), 5000);
    editor_->viewport().setEditingSlice(square);
    EXPECT_EQ(crop->slice(), square);
    EXPECT_EQ(image_->cropPreviewItem(), nullptr) << "the old slice no longer feeds the editor";
    EXPECT_NE(square->cropPreviewItem(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return crop->view() != nullptr; }));
    EXPECT_EQ(*crop->textureId(), texture);
    EXPECT_EQ(nimbic::GsView::activeViewCount(), 1U) << "the old view is gone";
    EXPECT_EQ(crop->scene()->size(), (nimbic::Size{64, 64}));
    EXPECT_EQ(crop->pictureBox()->width(), crop->pictureBox()->height());

    // No picture: no scene, no view, nothing below the radio buttons, which still work.
    auto empty =
        std::make_shared<EditImageSlice>(1000, nullptr, folder_.filePath(QStringLiteral("gone.png")), 9000);
    stack().add(std::make_unique<AddSliceChange>(
        project(), project().getTypeTracks(EditTrackType::image).front(), empty));
    stack().clearHistory();
    editor_->viewport().setEditingSlice(empty);
    EXPECT_EQ(crop->scene(), nullptr);
    EXPECT_EQ(crop->view(), nullptr);
    EXPECT_EQ(crop->pictureBox(), nullptr);
    EXPECT_EQ(nimbic::GsView::activeViewCount(), 0U);
    QTest::mouseClick(crop->fillButton(), Qt::LeftButton);
    EXPECT_FALSE(empty->gsItem()->isKeepAspect());
    EXPECT_EQ(stack().undoCount(), 0U);
}

// A video slice with a crop, its frames read by the host in-process: the editor shows the whole frame (the
// crop preview item is unadjusted and uncropped) with the frame around the cropped part.
class VideoCropTest : public CropEditorTest {
  protected:
    void SetUp() override {
        CropEditorTest::SetUp();
        if (IsSkipped()) return;
        host_ = std::make_unique<clients_qt_test::QtHost>(std::string("/usr/bin:/bin"));
        const std::string clip = folder_.filePath(QStringLiteral("clip.mp4")).toStdString();
        ASSERT_TRUE(clients_test::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=30:duration=1", "-pix_fmt", "yuv420p", clip}));
        const std::optional<MediaInfo> info =
            host_->run<std::optional<MediaInfo>>([clip] { return EmbededPlugin::parseMediaInfo(clip); });
        ASSERT_TRUE(info.has_value());
        video_ = std::make_shared<EditVideoSlice>(1000, *info, QString::fromStdString(clip), 0);
        stack().add(std::make_unique<AddSliceChange>(
            project(), project().getTypeTracks(EditTrackType::video).front(), video_));
        video_->setCropRect({80, 45, 160, 90});
        stack().clearHistory();
    }
    void TearDown() override {
        delete panel_.data();
        if (video_) {
            host_->run<bool>([this]() -> embedder::Task<bool> {
                co_await video_->closeDecoder();
                co_return true;
            });
        }
        video_.reset();
        CropEditorTest::TearDown();
        host_.reset();
    }

    std::unique_ptr<clients_qt_test::QtHost> host_;
    std::shared_ptr<EditVideoSlice> video_;
};

TEST_F(VideoCropTest, ShowsTheWholeFrameWithTheCroppedPartFramed) {
    auto* panel = open<VideoEditWidget>(video_, services());
    panel->selectTab(MediaPanel::Tab::Crop);
    auto* crop = qobject_cast<MediaCropWidget*>(panel->page());
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(waitUntil([&] { return crop->view() != nullptr; }));
    EXPECT_EQ(crop->scene()->size(), (nimbic::Size{320, 180}));
    CropFrameRegion* region = crop->frameRegion();
    const QSizeF box(region->size());
    expectRect(region->frame(), geometry::paintRect(box, {320, 180}, {80, 45, 160, 90}));
    // The frame appears once the host has decoded it: the test pattern's colour bars, not the black view.
    embedder::TextureWidget* texture = crop->textureWidget();
    const auto brightestOfARow = [texture] {
        const QImage shown = texture->grab().toImage();
        int brightest = 0;
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, shown.height() / 3);
            brightest = std::max(brightest, qRed(pixel) + qGreen(pixel) + qBlue(pixel));
        }
        return brightest;
    };
    EXPECT_TRUE(host_->runUntil([&] {
        RenderManager::instance().notifyRealTimePreview();
        return brightestOfARow() > 600;
    })) << "the video frame never showed";
    EXPECT_FALSE(grabPanel(panel, QStringLiteral("crop_panel"), QSize(560, 420)).isNull());
}

}  // namespace
