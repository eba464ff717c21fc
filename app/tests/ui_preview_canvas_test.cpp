// The preview canvas on the real stack: the texture channel's plug-in on an embedder engine, the preview
// render thread drawing the project's scene with the media core (headless EGL), the canvas's texture widget
// showing what it presented. Grabs are checked for the items' colours where the view's mapping puts them;
// pointer gestures go through QTest onto the canvas area.

#include <dlfcn.h>

#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "asset_bundle.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "embedder/qt/qt_embedding.h"
#include "embedder/qt/texture_widget.h"
#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/text_rasterizer.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_view.h"
#include "nimbic/nimbic_method_channel.h"
#include "render/render_manager.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/styled_icon_button.h"
#include "ui/widget/preview/player_toolbar.h"
#include "ui/widget/preview/preview_widget.h"
#include "ui/widget/resource/resource_mime_data.h"
#include "ui/widget/settings_loader.h"
#include "ui_startup_support.h"
#include "undo/add_slice_change.h"
#include "undo/add_transition_change.h"

namespace {

using namespace uitest;
using nimbic::Offset;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_preview_canvas"));

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kGrey = qRgb(50, 50, 50);  // the view's background, 0.196 of full

bool near(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::shared_ptr<EditImageData> picture(int width, int height, QRgb colour) {
    auto image = std::make_shared<RgbaImage>();
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        image->pixels[i] = static_cast<std::uint8_t>(qRed(colour));
        image->pixels[i + 1] = static_cast<std::uint8_t>(qGreen(colour));
        image->pixels[i + 2] = static_cast<std::uint8_t>(qBlue(colour));
        image->pixels[i + 3] = 255;
    }
    return std::make_shared<EditImageData>(QStringLiteral("/m/%1.png").arg(colour, 0, 16), std::move(image));
}

// What the toolbar asked of the playback clock.
struct PlaybackCalls {
    int start = 0;
    int restart = 0;
    int stop = 0;
    bool playing = false;
    std::vector<std::string> order;
};

class CanvasTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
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
        makeEditor();
        canvas_ = makeCanvas();
        ASSERT_TRUE(waitUntil([&] { return canvas_->view() != nullptr; })) << "no view made";
    }
    void TearDown() override {
        if (!IsSkipped()) {
            delete canvas_.data();
            bool stopped = false;
            [](bool& done) -> embedder::Task<void> {
                co_await RenderManager::instance().stopPreview();
                done = true;
            }(stopped)
                                  .detach();
            EXPECT_TRUE(waitUntil([&] { return stopped; }));
        }
        EditorFixture::TearDown();
    }

    // The item programs, compiled as start-up compiles them (once for the program).
    static void registerPrograms() {
        static bool done = false;
        if (done) return;
        done = true;
        for (const char* program : SettingsLoader::kShaderPrograms)
            nimbic::GsDevice::addShader(
                program, AssetBundle::read(AssetBundle::vertexShaderOf(QLatin1String(program))).toStdString(),
                AssetBundle::read(SettingsLoader::fragmentShaderPath(program)).toStdString());
    }

    PreviewWidget* makeCanvas() {
        PreviewWidget::Services services;
        services.textures = std::make_shared<nimbic::MethodChannelNimbic>(embedding_.engine().uiMessenger());
        services.registrar = &embedding_.engine().textures();
        services.notifyRealTime = [] { RenderManager::instance().notifyRealTimePreview(); };
        services.playback.isPlaying = [this](EditorContext&) { return calls_.playing; };
        services.playback.isRecording = [](EditorContext&) { return false; };
        services.playback.startPlayer = [this](EditorContext&) {
            ++calls_.start;
            calls_.order.push_back("start");
        };
        services.playback.restartPlayer = [this](EditorContext&) {
            ++calls_.restart;
            calls_.order.push_back("restart");
        };
        services.playback.stop = [this](EditorContext&) -> embedder::Task<void> {
            ++calls_.stop;
            calls_.order.push_back("stop");
            calls_.playing = false;
            co_return;
        };
        // Under the window, whose localization scope gives the texts.
        auto* canvas = new PreviewWidget(*editor_, std::move(services), window_.get());
        window_->setCentralWidget(canvas);
        // A canvas area of 650 x 370 over the 30 px toolbar: the view keeps 10 px of its limiting side free,
        // so a 320 x 180 scene is shown at scale 2.
        window_->resize(650, 400);
        window_->show();
        return canvas;
    }

    EditProject& project() { return editor_->project(); }
    QWidget* area() { return canvas_->canvasArea(); }
    // The view position of a scene position, by the view's own mapping.
    QPoint at(Offset scene) {
        const double scale = canvas_->view()->previewScale();
        const Offset offset = canvas_->view()->previewOffset();
        return QPoint(static_cast<int>(std::lround(scene.x * scale - offset.x)),
                      static_cast<int>(std::lround(scene.y * scale - offset.y)));
    }
    QRgb shown(QPoint p) { return area()->grab().toImage().pixel(p); }
    bool waitForColour(QPoint p, QRgb colour) {
        return waitUntil([&] {
            RenderManager::instance().notifyRealTimePreview();
            return near(shown(p), colour);
        });
    }
    std::shared_ptr<EditSlice> drop(const std::shared_ptr<DraggableEditResource>& resource) {
        // Qt delivers a drop to the widget that accepted the drag's entry.
        ResourceMimeData data(resource);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &event);
        const auto selected = project().selectedSlices();
        return selected.empty() ? nullptr : selected.front();
    }
    // Two pictures side by side, overlapping in x 30..50: red centred at (20, 40), blue (drawn above, on a
    // second image track) at (60, 40), both 60 x 60 on a 320 x 180 scene shown at scale 2, both under the
    // cursor. Neither is selected; the history is empty.
    void twoItems() {
        red_ = drop(picture(320, 180, kRed));
        ASSERT_TRUE(red_);
        ASSERT_TRUE(waitUntil([&] { return canvas_->view()->previewScale() == 2; }));
        project().addTrack(EditTrackType::image)->execute();
        project().setPreviewPts(0);
        blue_ = drop(picture(320, 180, kBlue));
        ASSERT_TRUE(blue_);
        ASSERT_EQ(blue_->start(), 0);
        red_->gsItem()->setPos({20, 40});
        red_->gsItem()->setSize({60, 60});
        blue_->gsItem()->setPos({60, 40});
        blue_->gsItem()->setSize({60, 60});
        project().unSelectedAll();
        ChangeStack::instance().clearHistory();
    }
    void click(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(area(), button, Qt::NoModifier, p);
        QTest::mouseRelease(area(), button, Qt::NoModifier, p);
        QTest::qWait(600);  // never half of a double click with what follows
    }
    // What Qt delivers for a quick pair of clicks: press, release, double-click event, release.
    void doubleClick(QPoint p) {
        QTest::mousePress(area(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(area(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseDClick(area(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(area(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::qWait(600);
    }
    void hover(QPoint p) {
        QMouseEvent event(QEvent::MouseMove, p, area()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &event);
    }
    void drag(QPoint from, QPoint to, std::function<void()> beforeRelease = {}) {
        QTest::mousePress(area(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            const QPoint p = from + (to - from) * step / 4;
            QMouseEvent event(QEvent::MouseMove, p, area()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(area(), &event);
        }
        if (beforeRelease) beforeRelease();
        QTest::mouseRelease(area(), Qt::LeftButton, Qt::NoModifier, to);
        QTest::qWait(600);
    }
    void wheel(QWidget* target, int deltaY) {
        const QPointF p(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(p, target->mapToGlobal(p), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }

    embedder::QtEmbedding embedding_;
    QPointer<PreviewWidget> canvas_;
    PlaybackCalls calls_;
    std::shared_ptr<EditSlice> red_;
    std::shared_ptr<EditSlice> blue_;
};

TEST_F(CanvasTest, ShowsEachItemsColourWhereTheMappingPutsItAndFollowsTheAreasSize) {
    EXPECT_EQ(canvas_->view()->size(), (nimbic::Size{650, 370})) << "made at the area's size";
    EXPECT_TRUE(waitForColour(QPoint(1, 1), kGrey)) << "the view's background around the scene";
    EXPECT_TRUE(waitForColour(QPoint(325, 185), qRgb(0, 0, 0))) << "the empty scene";
    twoItems();
    EXPECT_TRUE(waitForColour(at({0, 40}), kRed));
    EXPECT_TRUE(waitForColour(at({80, 40}), kBlue));
    EXPECT_TRUE(waitForColour(at({40, 40}), kBlue)) << "blue is drawn above red";
    EXPECT_TRUE(waitForColour(at({-100, -60}), qRgb(0, 0, 0))) << "the scene's own black";

    window_->resize(810, 490);
    ASSERT_TRUE(waitUntil([&] { return canvas_->view()->size() == nimbic::Size{810, 460}; }));
    ASSERT_TRUE(waitUntil([&] { return std::abs(canvas_->view()->previewScale() - 2.5) < 1e-9; }));
    EXPECT_EQ(canvas_->textureWidget()->size(), QSize(810, 460));
    EXPECT_TRUE(waitForColour(at({80, 40}), kBlue)) << "the fitted picture follows";
    EXPECT_TRUE(waitUntil([&] {
        const auto frame = canvas_->textureWidget()->currentFrame();
        return frame && frame->width == 810 && frame->height == 460;
    }));
}

TEST_F(CanvasTest, WheelStepsZoomTheViewWithinItsRangeAlsoOverTheToolbar) {
    twoItems();
    for (int i = 0; i < 7; ++i)
        wheel(area(), -120);  // towards the user: smaller
    EXPECT_NEAR(canvas_->zoomValue(), 0.7, 1e-9);
    EXPECT_TRUE(waitUntil([&] { return std::abs(canvas_->view()->previewScale() - 2 * 0.3) < 1e-6; }));
    wheel(area(), -120);
    EXPECT_NEAR(canvas_->zoomValue(), 0.7, 1e-9) << "further steps stay";
    EXPECT_NEAR(canvas_->toolbar()->zoomSlider()->value(), 0.7, 1e-9);
    EXPECT_TRUE(waitForColour(at({80, 40}), kBlue));

    canvas_->setZoomValue(0);
    for (int i = 0; i < 3; ++i)
        wheel(canvas_->toolbar(), 120);
    EXPECT_NEAR(canvas_->zoomValue(), -0.3, 1e-9);
    EXPECT_TRUE(waitUntil([&] { return std::abs(canvas_->view()->previewScale() - 2 * 1.3) < 1e-6; }));
    wheel(canvas_->toolbar()->zoomSlider(), 120);  // a wheel the slider passes on reaches the toolbar
    EXPECT_NEAR(canvas_->zoomValue(), -0.3, 1e-9);
}

TEST_F(CanvasTest, ClickSelectsTheTopmostItemAndEmptyCanvasClearsTheSelection) {
    twoItems();
    auto music = addSlice(EditSliceType::music, 0, 1000);
    music->setSelected(true);
    click(at({40, 40}));
    EXPECT_TRUE(blue_->selected());
    EXPECT_FALSE(red_->selected());
    EXPECT_FALSE(music->selected()) << "a click selects one item alone";
    click(at({0, 40}));
    EXPECT_TRUE(red_->selected());
    EXPECT_FALSE(blue_->selected());
    click(at({-100, -60}));
    EXPECT_FALSE(red_->selected());
    EXPECT_FALSE(blue_->selected());
    EXPECT_EQ(ChangeStack::instance().undoCount(), 0U) << "selection is no edit";
}

TEST_F(CanvasTest, DragsMoveTheSelectionAndRecordOnlyMovesOfMoreThanTwoPixels) {
    twoItems();
    // From empty canvas: clears the selection and moves nothing.
    click(at({80, 40}));
    ASSERT_TRUE(blue_->selected());
    drag(at({-100, -60}), at({-100, -60}) + QPoint(60, 0));
    EXPECT_FALSE(blue_->selected());
    EXPECT_EQ(blue_->gsItem()->pos(), (Offset{60, 40}));
    EXPECT_EQ(red_->gsItem()->pos(), (Offset{20, 40}));
    EXPECT_EQ(ChangeStack::instance().undoCount(), 0U);

    // From an unselected item: selects it and moves it in one gesture; 3 scene pixels make one step.
    drag(at({80, 40}), at({80, 40}) + QPoint(6, 0));
    EXPECT_TRUE(blue_->selected());
    EXPECT_EQ(blue_->gsItem()->pos(), (Offset{63, 40}));
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);
    ChangeStack::instance().undo();
    EXPECT_EQ(blue_->gsItem()->pos(), (Offset{60, 40}));
    ChangeStack::instance().clearHistory();
    EXPECT_FALSE(ChangeStack::instance().isChanged());

    // One scene pixel: the item stays moved, no step, but the project counts as changed.
    drag(at({80, 40}), at({80, 40}) + QPoint(2, 0));
    EXPECT_EQ(blue_->gsItem()->pos(), (Offset{61, 40}));
    EXPECT_EQ(ChangeStack::instance().undoCount(), 0U);
    EXPECT_TRUE(ChangeStack::instance().isChanged());
}

TEST_F(CanvasTest, MovingNearTheCentreLineSnapsShowsTheGuideAndHidesItAtRelease) {
    twoItems();
    click(at({80, 40}));
    // Blue's centre from x 60 to 3: within 10 view pixels (5 scene) of the vertical centre line.
    double guideWhileDragging = 0;
    drag(at({80, 40}), at({23, 40}), [&] { guideWhileDragging = canvas_->view()->clampX(); });
    EXPECT_EQ(blue_->gsItem()->pos().x, 0);
    EXPECT_EQ(guideWhileDragging, 0);
    EXPECT_TRUE(std::isnan(canvas_->view()->clampX()));
    EXPECT_TRUE(std::isnan(canvas_->view()->clampY()));
}

TEST_F(CanvasTest, HandlesStretchAndRotateTheItemAsOneStepEach) {
    twoItems();
    click(at({80, 40}));
    // Bottom-right corner of blue at scene (90, 70): hover finds the handle, then the drag keeps 1:1.
    hover(at({90, 70}));
    ASSERT_EQ(canvas_->pointer().handleId(), 10);
    EXPECT_EQ(area()->cursor().shape(), Qt::CrossCursor);
    drag(at({90, 70}), at({110, 80}));
    EXPECT_EQ(blue_->gsItem()->size(), (nimbic::Size{80, 80}));
    EXPECT_EQ(blue_->gsItem()->pos(), (Offset{70, 50})) << "the top-left corner stays";
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);
    ChangeStack::instance().undo();
    EXPECT_EQ(blue_->gsItem()->size(), (nimbic::Size{60, 60}));
    EXPECT_EQ(blue_->gsItem()->pos(), (Offset{60, 40}));

    // The rotation handle: 10 scene pixels above the top edge's middle at this scale.
    hover(at({60, 0}));
    ASSERT_EQ(canvas_->pointer().handleId(), 16);
    drag(at({60, 0}), at({60 + 100 * std::sin(85 * M_PI / 180), 40 - 100 * std::cos(85 * M_PI / 180)}));
    EXPECT_NEAR(blue_->gsItem()->rotation(), M_PI / 2, 1e-6);
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);
    ChangeStack::instance().undo();
    EXPECT_NEAR(blue_->gsItem()->rotation(), 0, 1e-9);

    // A click on a handle without a move changes no selection.
    hover(at({60, 0}));
    click(at({60, 0}));
    EXPECT_TRUE(blue_->selected());
}

TEST_F(CanvasTest, DoubleClickOpensThePanelOfTheFirstSelectedSliceOnlyWhenNoneIsOpen) {
    twoItems();
    doubleClick(at({80, 40}));
    EXPECT_EQ(editor_->viewport().editingSlice(), blue_);

    // With a panel open, a double click changes nothing; a click on another item switches the panel.
    doubleClick(at({80, 40}));
    EXPECT_EQ(editor_->viewport().editingSlice(), blue_);
    click(at({0, 40}));
    EXPECT_EQ(editor_->viewport().editingSlice(), red_);
    // Two single clicks too far apart in place are no double click.
    editor_->viewport().setEditingSlice(nullptr);
    QTest::mousePress(area(), Qt::LeftButton, Qt::NoModifier, at({80, 40}));
    QTest::mouseRelease(area(), Qt::LeftButton, Qt::NoModifier, at({80, 40}));
    QTest::mousePress(area(), Qt::LeftButton, Qt::NoModifier, at({80, 40}) + QPoint(0, 60));
    QTest::mouseRelease(area(), Qt::LeftButton, Qt::NoModifier, at({80, 40}) + QPoint(0, 60));
    EXPECT_EQ(editor_->viewport().editingSlice(), nullptr);
}

TEST_F(CanvasTest, RightClickOpensTheMenuOfThePreferredItemWithEntriesOnlyForASelectedSlice) {
    twoItems();
    click(at({40, 40}), Qt::RightButton);
    ASSERT_NE(canvas_->contextMenu(), nullptr);
    QList<QAction*> actions = canvas_->contextMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Edit"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Up Level"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Down Level"));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Delete"));
    for (QAction* action : actions)
        EXPECT_FALSE(action->isEnabled()) << "nothing selected";
    EXPECT_FALSE(blue_->selected()) << "the menu does not select";
    canvas_->contextMenu()->close();

    // A selected item under the pointer is preferred to the topmost one.
    click(at({0, 40}));
    ASSERT_TRUE(red_->selected());
    click(at({40, 40}), Qt::RightButton);
    ASSERT_NE(canvas_->contextMenu(), nullptr);
    actions = canvas_->contextMenu()->actions();
    for (QAction* action : actions)
        EXPECT_TRUE(action->isEnabled());
    actions[0]->trigger();
    EXPECT_EQ(editor_->viewport().editingSlice(), red_) << "Edit opens the slice's panel";
}

TEST_F(CanvasTest, DeleteRemovesEverySelectedSliceAndTheirSharedTransitionOnceInOneStep) {
    twoItems();
    // Blue follows red on the image track, with a transition between them.
    blue_->setStart(5000);
    auto fade = std::make_shared<EditTransitionSlice>(1000, 4500, QStringLiteral("clip_banding"),
                                                      nimbic::Size{320, 180}, red_, blue_);
    fade->setGsItem(nimbic::GsItem::create(320, 180));
    ChangeStack::instance().add(std::make_unique<AddTransitionChange>(project(), fade));
    auto music = addSlice(EditSliceType::music, 0, 1000);
    ChangeStack::instance().clearHistory();
    red_->setSelected(true);
    blue_->setSelected(true);
    music->setSelected(true);

    canvas_->deleteSelectedSlice(red_);
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);
    EXPECT_TRUE(project().transitions().empty());
    EXPECT_TRUE(project().isEmpty());
    EXPECT_TRUE(project().getTypeTracks(EditTrackType::music).front()->slices().empty());
    ChangeStack::instance().undo();
    ASSERT_EQ(project().transitions().size(), 1U) << "restored once";
    EXPECT_EQ(project().getTypeTracks(EditTrackType::image).front()->slices().size(), 1U);
    EXPECT_EQ(project().getTypeTracks(EditTrackType::image).back()->slices().size(), 1U);
    EXPECT_EQ(project().getTypeTracks(EditTrackType::music).front()->slices().size(), 1U);
}

TEST_F(CanvasTest, DropsPlaceASelectedSliceAtTheCursorAndMoveTheCursorToItsLastFrame) {
    const std::shared_ptr<EditSlice> first = drop(picture(640, 480, kRed));
    ASSERT_TRUE(first);
    EXPECT_EQ(project().gsScene().size(), (nimbic::Size{640, 480})) << "an empty unfixed project takes it";
    EXPECT_EQ(first->start(), 0);
    EXPECT_EQ(first->duration(), 5000);
    EXPECT_EQ(project().previewPts(), 4966);
    EXPECT_EQ(canvas_->toolbar()->cursorLabel()->text(), QStringLiteral("00:00:04,29"));
    EXPECT_EQ(canvas_->toolbar()->durationLabel()->text(), QStringLiteral("/ 00:00:05,00"));
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);

    // A second picture at the cursor inside the first goes to the first free track: none is free, so the
    // only image track, behind the first slice; the scene keeps its size.
    const std::shared_ptr<EditSlice> second = drop(picture(100, 100, kBlue));
    ASSERT_TRUE(second);
    EXPECT_EQ(project().gsScene().size(), (nimbic::Size{640, 480}));
    EXPECT_EQ(second->start(), 5000);
    EXPECT_FALSE(first->selected());
    EXPECT_EQ(project().previewPts(), 9966);
    EXPECT_EQ(ChangeStack::instance().undoCount(), 2U);
    ChangeStack::instance().undo();
    ChangeStack::instance().undo();
    EXPECT_TRUE(project().isEmpty());
    EXPECT_EQ(canvas_->toolbar()->durationLabel()->text(), QStringLiteral("/ 00:00:00,00"));
}

// A video dropped on an empty project makes the canvas its displayed size: the stored width stretched by the
// sample aspect, then turned; its slice's item box and picture size are that size too.
TEST_F(CanvasTest, AVideoDropSizesTheCanvasByItsDisplayedPixels) {
    struct Case {
        std::int32_t width, height, rotation;
        MediaInfo::SampleAspect aspect;
        nimbic::Size shown;
    };
    const Case cases[] = {
        {720, 576, 0, {16, 15}, {768, 576}},   {720, 576, 0, {64, 45}, {1024, 576}},
        {1440, 1080, 0, {4, 3}, {1920, 1080}}, {720, 576, 90, {16, 15}, {576, 768}},
        {720, 576, 0, {1, 1}, {720, 576}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.aspect.num << ":"
                                          << c.aspect.den << " turned " << c.rotation);
        const MediaInfo info(1, 2'000'000, c.width, c.height, MediaInfo::kPixelFormatYuv420p, c.rotation,
                             c.aspect);
        const auto dropped = drop(
            std::make_shared<EditMediaData>(EditMaterialType::video, QStringLiteral("/m/clip.mp4"), info));
        ASSERT_TRUE(dropped);
        EXPECT_EQ(project().gsScene().size(), c.shown);
        ASSERT_TRUE(dropped->gsItem());
        EXPECT_EQ(dropped->gsItem()->size(), c.shown);
        const auto* video = dynamic_cast<const EditVideoSlice*>(dropped.get());
        ASSERT_TRUE(video);
        EXPECT_EQ(video->originSize(), c.shown);
        EXPECT_EQ(video->cropRect(), QRectF(0, 0, c.shown.width, c.shown.height));
        ChangeStack::instance().undo();
        ASSERT_TRUE(project().isEmpty());
    }
}

TEST_F(CanvasTest, UnusableDropsChangeNothing) {
    // A picture that did not decode: the hint, not awaited.
    drop(std::make_shared<EditImageData>(QStringLiteral("/m/broken.png"), nullptr));
    ASSERT_NE(canvas_->noFileHint(), nullptr);
    EXPECT_EQ(canvas_->noFileHint()->size(), QSize(300, 140));
    EXPECT_EQ(canvas_->noFileHint()->messageLabel()->text(),
              QStringLiteral("The file failed to open, please make sure the Image file is valid"));
    canvas_->noFileHint()->reject();
    // Sound without media information names the audio kind.
    drop(std::make_shared<EditMediaData>(EditMaterialType::audio, QStringLiteral("/m/a.wav"), std::nullopt));
    ASSERT_NE(canvas_->noFileHint(), nullptr);
    EXPECT_TRUE(canvas_->noFileHint()->messageLabel()->text().contains(QStringLiteral("Audio")));
    canvas_->noFileHint()->reject();
    // A valid audio material has no track kind here.
    drop(std::make_shared<EditMediaData>(EditMaterialType::audio, QStringLiteral("/m/a.wav"),
                                         MediaInfo(1, 2'000'000, 0, 0, 0, 0)));
    EXPECT_TRUE(project().isEmpty());
    EXPECT_EQ(ChangeStack::instance().undoCount(), 0U);
    EXPECT_EQ(project().gsScene().size(), (nimbic::Size{1280, 720}));

    // A transition is refused while dragged over the canvas; a picture is accepted.
    ResourceMimeData transition(
        std::make_shared<TransitionData>(QStringLiteral("Fade"), QStringLiteral("fade")));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &transition, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    ResourceMimeData still(picture(8, 8, kRed));
    QDragEnterEvent accepted(QPoint(10, 10), Qt::CopyAction, &still, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area(), &accepted);
    EXPECT_TRUE(accepted.isAccepted());
}

TEST_F(CanvasTest, ToolbarPlaysFromTheCursorOrRestartsNearTheEndAndStopsBeforeFrameSteps) {
    addSlice(EditSliceType::video, 0, 2000);
    PlayerToolbar* bar = canvas_->toolbar();
    project().setPreviewPts(1000);
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    EXPECT_EQ(calls_.start, 1);
    project().setPreviewPts(1960);  // 1960 + 40 is not before 2000
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    EXPECT_EQ(calls_.restart, 1);
    EXPECT_EQ(calls_.start, 1);
    QTest::mouseClick(bar->replayButton(), Qt::LeftButton);
    EXPECT_EQ(calls_.restart, 2);

    calls_.playing = true;
    bar->refresh();
    EXPECT_TRUE(bar->pauseButton()->isVisible());
    EXPECT_FALSE(bar->playButton()->isVisible());
    project().setPreviewPts(1000);
    QTest::mouseClick(bar->previousFrameButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return project().previewPts() != 1000; }));
    EXPECT_EQ(calls_.order.back(), "stop");
    EXPECT_LT(project().previewPts(), 1000);
    EXPECT_EQ(bar->cursorLabel()->text(), PlayerToolbar::formatTime(project().previewPts()));
    EXPECT_EQ(bar->pauseButton()->toolTip(), QStringLiteral("Space bar"));
    EXPECT_EQ(bar->replayButton()->toolTip(), QStringLiteral("Ctrl + Enter"));

    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return editor_->appModel().previewMaximized(); }));
}

TEST_F(CanvasTest, AStretchedTextKeepsItsMeasuredSizeAndIsDrawnAgainForItsNewBox) {
    LocalTextPainter painter;
    const TextRasterizer::Scope scope(painter);
    ASSERT_TRUE(drop(picture(320, 180, kRed)));  // the 320 x 180 scene at scale 2
    ASSERT_TRUE(waitUntil([&] { return canvas_->view()->previewScale() == 2; }));
    project().unSelectedAll();
    const QString family = QStringLiteral("DejaVu Sans");
    auto text =
        std::make_shared<EditTextSlice>(5000, 0, QStringLiteral("t"), EditTextSlice::Style{family, 12},
                                        EditTextSlice::Options{QStringLiteral("Hello")});
    ChangeStack::instance().add(std::make_unique<AddSliceChange>(
        project(), project().getTypeTracks(EditTrackType::text).front(), text));
    const nimbic::Size measured =
        EditTextSlice::measureSize(QStringLiteral("Hello"), family, false, 12 * EditTextSlice::kDensity);
    ASSERT_GT(measured.width, 0);
    const double tw = std::round(measured.width);
    const double th = std::round(measured.height);
    const double w = tw + 60;
    text->gsItem()->setPos({0, 0});
    text->gsItem()->setSize({w, th + 10});
    project().setPreviewPts(0);
    ASSERT_TRUE(waitUntil([&] { return !project().isRefreshing() && !text->updating(); }));
    text->setSelected(true);
    ChangeStack::instance().clearHistory();

    // The right edge dragged almost onto the left one: the box keeps the measured text width.
    hover(at({w / 2, 0}));
    ASSERT_EQ(canvas_->pointer().handleId(), 2);
    drag(at({w / 2, 0}), at({-w / 2 + 1, 0}));
    EXPECT_EQ(text->gsItem()->size(), (nimbic::Size{tw, th + 10}));
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1U);
    // The release told the canvas, which drew the text again for its new box.
    EXPECT_TRUE(waitUntil([&] { return text->originSize() == nimbic::Size{tw, th + 10}; }));
}

}  // namespace
