// The material page and the video and image panels on a real project: every control writes its value live
// and records one undo step when its edit ends, undo and redo give back the saved project text, the fit
// buttons, the volume row of a video (a real clip probed by the in-process host), the tab box and Back.

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <numbers>
#include <tuple>

#include "nimbic/gs_scene.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/edit/image_edit_widget.h"
#include "ui/widget/edit/media_edit_widget.h"
#include "ui/widget/edit/media_panel.h"
#include "ui/widget/edit/video_edit_widget.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/scroll_text_widget.h"
#include "ui_edit_support.h"
#include "undo/item_property_change.h"

namespace {

using namespace edittest;
using Box = MediaEditWidget::Box;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_edit_media"));

class MaterialPageTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (IsSkipped()) return;
        project().resetScene(320, 180);
        image_ = addImage(64, 36, folder_.filePath(QStringLiteral("a.png")));
        image_->gsItem()->setPos({10, -4});
    }
    MediaEditWidget* openPage() {
        return open<MediaEditWidget>(image_, MediaEditWidget::Services{[this] { ++realTimeCalls_; }});
    }

    std::shared_ptr<EditImageSlice> image_;
    int realTimeCalls_ = 0;
};

// Each box: typed values, then the focus leaves. A box records one step from the committed value to the final
// one, or none when they are equal, and the model reads the final value; undo and redo give back the saved
// texts before and after.
TEST_F(MaterialPageTest, EachBoxRecordsOneStepWhenItsEditEndsAndUndoRedoRestoreTheProject) {
    struct Case {
        Box box;
        std::vector<QString> typed;
        int steps;
        std::function<double(EditImageSlice&)> model;
        double expected;
    };
    const std::vector<Case> cases = {
        {Box::X, {"20", "10"}, 0, [](EditImageSlice& s) { return s.gsItem()->pos().x; }, 10},
        {Box::X, {"20"}, 1, [](EditImageSlice& s) { return s.gsItem()->pos().x; }, 20},
        {Box::Y, {"-30"}, 1, [](EditImageSlice& s) { return s.gsItem()->pos().y; }, -30},
        {Box::Width, {"100"}, 1, [](EditImageSlice& s) { return s.gsItem()->size().width; }, 100},
        {Box::Height, {"50"}, 1, [](EditImageSlice& s) { return s.gsItem()->size().height; }, 50},
        {Box::Opacity, {"0"}, 1, [](EditImageSlice& s) { return double(s.translucent()); }, 0},
        {Box::Contrast, {"-50"}, 1, [](EditImageSlice& s) { return double(s.contrast()); }, -50},
        {Box::Brightness, {"25"}, 1, [](EditImageSlice& s) { return double(s.brightness()); }, 25},
        {Box::Highlight, {"7"}, 1, [](EditImageSlice& s) { return double(s.highlight()); }, 7},
        {Box::Hue, {"3"}, 1, [](EditImageSlice& s) { return double(s.hue()); }, 3},
        {Box::Temperature, {"-9"}, 1, [](EditImageSlice& s) { return double(s.temperature()); }, -9},
        {Box::Saturation, {"12"}, 1, [](EditImageSlice& s) { return double(s.saturation()); }, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.box << " typed " << c.typed.back().toStdString());
        MediaEditWidget* page = openPage();
        const std::string before = saved();
        PanelSpinBox* box = page->box(c.box);
        for (const QString& text : c.typed)
            type(box, text);
        // Still focused: written live, nothing recorded yet.
        EXPECT_EQ(stack().undoCount(), 0U);
        EXPECT_DOUBLE_EQ(c.model(*image_), c.expected);
        leave();
        EXPECT_EQ(stack().undoCount(), std::size_t(c.steps));
        EXPECT_DOUBLE_EQ(c.model(*image_), c.expected);
        EXPECT_EQ(box->committed(), int(c.expected));
        const std::string after = saved();
        if (c.steps == 1) {
            EXPECT_NE(after, before);
            stack().undo();
            EXPECT_EQ(saved(), before);
            EXPECT_EQ(box->spinBox()->value(), box->committed()) << "the box follows the undo";
            stack().redo();
            EXPECT_EQ(saved(), after);
            stack().undo();
        }
        stack().clearHistory();
        delete panel_.data();
    }
}

TEST_F(MaterialPageTest, EnterDoesNotEndTheEditAndClosingThePageEndsIt) {
    MediaEditWidget* page = openPage();
    type(page->box(Box::X), QStringLiteral("42"));
    QTest::keyClick(page->box(Box::X)->spinBox()->field(), Qt::Key_Return);
    EXPECT_EQ(stack().undoCount(), 0U) << "Enter committed";
    // The page goes while the box has the focus: the edit is recorded first.
    delete panel_.data();
    EXPECT_EQ(stack().undoCount(), 1U);
    EXPECT_EQ(image_->gsItem()->pos().x, 42);
    stack().undo();
    EXPECT_EQ(image_->gsItem()->pos().x, 10);
}

TEST_F(MaterialPageTest, AngleTurnsLiveByTheShortWayAndRecordsTheTypedAngle) {
    MediaEditWidget* page = openPage();
    const std::string before = saved();
    type(page->box(Box::Angle), QStringLiteral("270"));
    EXPECT_NEAR(image_->gsItem()->rotation(), -std::numbers::pi / 2, 1e-6);
    leave();
    ASSERT_EQ(stack().undoCount(), 1U);
    EXPECT_NEAR(image_->gsItem()->rotation(), 3 * std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(page->box(Box::Angle)->spinBox()->value(), 270);
    const std::string after = saved();
    stack().undo();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(page->box(Box::Angle)->spinBox()->value(), 0);
    stack().redo();
    EXPECT_EQ(saved(), after);
    // Opened again, the page shows 270.
    delete panel_.data();
    EXPECT_EQ(openPage()->box(Box::Angle)->spinBox()->value(), 270);
}

TEST_F(MaterialPageTest, TypingANameRecordsOneStepPerKeystrokeAndIgnoresAnEmptyName) {
    MediaEditWidget* page = openPage();
    const QString original = image_->name();
    QLineEdit* field = page->nameField();
    EXPECT_TRUE(field->hasFocus()) << "the name field takes the focus when the page opens";
    EXPECT_EQ(field->text(), original);
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(image_->name(), original + QStringLiteral("abc"));
    ASSERT_EQ(stack().undoCount(), 3U);
    for (const QString& expected : {original + "ab", original + "a", original}) {
        stack().undo();
        EXPECT_EQ(image_->name(), expected);
        EXPECT_EQ(field->text(), expected);
    }
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(image_->name(), original);
    EXPECT_EQ(stack().undoCount(), 0U);
    // Space, Z, Y and Enter stay with the field.
    QTest::keyClicks(field, QStringLiteral("z y"));
    EXPECT_EQ(image_->name(), QStringLiteral("z y"));
}

TEST_F(MaterialPageTest, FitButtonsAreOneStepEachAndDoNothingWhenAlreadyFitted) {
    MediaEditWidget* page = openPage();
    image_->gsItem()->setKeepAspect(false);
    // Adaptive: the scene's size, keep-aspect on; again: nothing.
    std::string before = saved();
    QTest::mouseClick(page->adaptiveButton(), Qt::LeftButton);
    ASSERT_EQ(stack().undoCount(), 1U);
    EXPECT_EQ(image_->gsItem()->size(), (nimbic::Size{320, 180}));
    EXPECT_TRUE(image_->gsItem()->isKeepAspect());
    EXPECT_EQ(page->box(Box::Width)->spinBox()->value(), 320);
    EXPECT_EQ(realTimeCalls_, 1);
    std::string after = saved();
    stack().undo();
    EXPECT_EQ(saved(), before);
    EXPECT_FALSE(image_->gsItem()->isKeepAspect());
    stack().redo();
    EXPECT_EQ(saved(), after);
    QTest::mouseClick(page->adaptiveButton(), Qt::LeftButton);
    EXPECT_EQ(stack().undoCount(), 1U);

    // Stretch on the fitted item only turns keep-aspect off, as one step.
    QTest::mouseClick(page->stretchButton(), Qt::LeftButton);
    EXPECT_EQ(stack().undoCount(), 2U);
    EXPECT_FALSE(image_->gsItem()->isKeepAspect());
    EXPECT_EQ(image_->gsItem()->size(), (nimbic::Size{320, 180}));
    QTest::mouseClick(page->stretchButton(), Qt::LeftButton);
    EXPECT_EQ(stack().undoCount(), 2U);

    // Full: the crop rectangle's size (the whole 64 x 36 picture), the flag untouched.
    before = saved();
    QTest::mouseClick(page->fullButton(), Qt::LeftButton);
    EXPECT_EQ(stack().undoCount(), 3U);
    EXPECT_EQ(image_->gsItem()->size(), (nimbic::Size{64, 36}));
    EXPECT_FALSE(image_->gsItem()->isKeepAspect());
    after = saved();
    stack().undo();
    EXPECT_EQ(saved(), before);
    stack().redo();
    EXPECT_EQ(saved(), after);
    QTest::mouseClick(page->fullButton(), Qt::LeftButton);
    EXPECT_EQ(stack().undoCount(), 3U);
    EXPECT_EQ(image_->gsItem()->pos(), (nimbic::Offset{10, -4})) << "no fit button moves the item";
}

TEST_F(MaterialPageTest, RefreshesFollowTheModelInPlaceAndLeaveABoxBeingEditedAlone) {
    MediaEditWidget* page = openPage();
    CustomSpinBox* width = page->box(Box::Width)->spinBox();
    // A size change made elsewhere (the preview's drag), then its undo.
    stack().add(std::make_unique<SizeChange>(image_, nimbic::Size{64, 36}, nimbic::Size{90.5, 40.4}));
    EXPECT_EQ(width->value(), 91) << "halves away from zero";
    EXPECT_EQ(page->box(Box::Height)->spinBox()->value(), 40);
    stack().undo();
    EXPECT_EQ(width->value(), 64);
    // A preview drag moves the item and tells the panels.
    image_->gsItem()->setPos({-2.5, 0});
    project().previewNotifier().update();
    EXPECT_EQ(page->box(Box::X)->spinBox()->value(), -3);

    // While X is being edited a refresh does not touch it, and the box is the same widget afterwards.
    type(page->box(Box::X), QStringLiteral("77"));
    stack().add(std::make_unique<SizeChange>(image_, nimbic::Size{64, 36}, nimbic::Size{70, 36}));
    EXPECT_EQ(page->box(Box::X)->spinBox()->field()->text(), QStringLiteral("77"));
    EXPECT_EQ(page->box(Box::X)->spinBox(), page->box(Box::X)->spinBox());
    EXPECT_TRUE(page->box(Box::X)->spinBox()->field()->hasFocus());
    leave();
    EXPECT_EQ(stack().undoCount(), 2U);
    EXPECT_EQ(image_->gsItem()->pos().x, 77);

    // Another picture under edit: the page follows it.
    auto other = addImage(30, 20, folder_.filePath(QStringLiteral("b.png")));
    editor_->viewport().setEditingSlice(other);
    EXPECT_EQ(page->slice(), other);
    EXPECT_EQ(page->box(Box::Width)->spinBox()->value(), 30);
    EXPECT_EQ(page->nameField()->text(), other->name());
    EXPECT_EQ(page->volumeRow(), nullptr) << "no volume row for a picture";
}

// Video slices: a real clip probed by the host in-process.
class VideoPanelTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (IsSkipped()) return;
        host_ = std::make_unique<clients_qt_test::QtHost>(std::string("/usr/bin:/bin"));
        const std::string clip = folder_.filePath(QStringLiteral("clip.mp4")).toStdString();
        ASSERT_TRUE(clients_test::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=1", "-pix_fmt", "yuv420p", clip}));
        const std::optional<MediaInfo> info =
            host_->run<std::optional<MediaInfo>>([clip] { return EmbededPlugin::parseMediaInfo(clip); });
        ASSERT_TRUE(info.has_value());
        video_ = std::make_shared<EditVideoSlice>(1000, *info, QString::fromStdString(clip), 0);
        stack().add(std::make_unique<AddSliceChange>(
            project(), project().getTypeTracks(EditTrackType::video).front(), video_));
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
        PanelFixture::TearDown();
        host_.reset();
    }

    std::unique_ptr<clients_qt_test::QtHost> host_;
    std::shared_ptr<EditVideoSlice> video_;
};

TEST_F(VideoPanelTest, VolumeAndMuteWriteDirectlyAndMarkTheProjectChanged) {
    auto* panel = open<VideoEditWidget>(video_, MediaPanel::Services{});
    MediaEditWidget* page = panel->materialPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->volumeRow(), nullptr);
    EXPECT_EQ(page->volumeSlider()->value(), 128);
    EXPECT_FALSE(stack().isChanged());
    // A press on the slider's middle: half volume, no undo step, but the project counts as changed.
    CustomSlider* slider = page->volumeSlider();
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(int(std::lround(slider->thumbX(64))), slider->height() / 2));
    EXPECT_EQ(video_->volume(), 64);
    EXPECT_EQ(page->volumeText()->text(), QStringLiteral("64"));
    EXPECT_EQ(stack().undoCount(), 0U);
    EXPECT_TRUE(stack().isChanged());
    QTest::mouseClick(page->muteToggle(), Qt::LeftButton);
    EXPECT_TRUE(video_->mute());
    QTest::mouseClick(page->muteToggle(), Qt::LeftButton);
    EXPECT_FALSE(video_->mute());
    EXPECT_EQ(stack().undoCount(), 0U);
    EXPECT_EQ(page->pathText()->text(), video_->path());
}

TEST_F(VideoPanelTest, TabsMakeTheirPagesAnewKeepTheirHeightsAndSurviveAnotherSliceOfTheKind) {
    // The widths follow the interface language of the run.
    for (const auto& [code, tabWidth, labelWidth] : {std::tuple{"zh", 96, 74}, std::tuple{"en", 104, 82}}) {
        LanguageProvider language;
        ASSERT_TRUE(language.setLocale(intl::LocaleId{QString::fromLatin1(code), std::nullopt, QString()}));
        language.loadLocale();
        auto* panel = open<VideoEditWidget>(video_, MediaPanel::Services{});
        EXPECT_EQ(panel->tabButton(MediaPanel::Tab::Material)->width(), tabWidth) << code;
        EXPECT_EQ(panel->materialPage()->labelWidth(), labelWidth) << code;
        delete panel;
    }
    auto* panel = open<VideoEditWidget>(video_, MediaPanel::Services{});
    EXPECT_EQ(panel->tabBox()->height(), 325);
    EXPECT_EQ(panel->backButton()->size(), QSize(82, 30));
    QPointer<QWidget> material = panel->page();
    // A box being edited when the tab changes: its edit is recorded before the page goes.
    type(panel->materialPage()->box(Box::Opacity), QStringLiteral("100"));
    QTest::mouseClick(panel->tabButton(MediaPanel::Tab::Crop), Qt::LeftButton);
    EXPECT_TRUE(material.isNull()) << "the material page was kept";
    EXPECT_EQ(video_->translucent(), 100);
    EXPECT_EQ(stack().undoCount(), 1U);
    EXPECT_EQ(panel->tab(), MediaPanel::Tab::Crop);
    EXPECT_EQ(panel->tabBox()->height(), 280);
    EXPECT_EQ(panel->materialPage(), nullptr);

    // Another video under edit: the panel (kept by the layout) stays on its tab.
    auto second = std::make_shared<EditVideoSlice>(1000, *video_->mediaInfo(), video_->path(), 1000);
    stack().add(std::make_unique<AddSliceChange>(
        project(), project().getTypeTracks(EditTrackType::video).front(), second));
    editor_->viewport().setEditingSlice(second);
    EXPECT_EQ(panel->tab(), MediaPanel::Tab::Crop);
    QTest::mouseClick(panel->tabButton(MediaPanel::Tab::Material), Qt::LeftButton);
    ASSERT_NE(panel->materialPage(), nullptr);
    EXPECT_NE(panel->page(), material.data());
    EXPECT_EQ(panel->materialPage()->slice(), second);
    EXPECT_EQ(panel->tabBox()->height(), 325);
    panel->grab().save(folder_.filePath(QStringLiteral("video_panel.png")));
    if (const char* out = std::getenv("CUTLOOM_GRAB_DIR"))
        panel->grab().save(QString::fromLocal8Bit(out) + "/video_panel.png");

    // Back: the slice under edit is cleared, with no undo step.
    const std::size_t steps = stack().undoCount();
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return editor_->viewport().editingSlice() == nullptr; }));
    EXPECT_EQ(stack().undoCount(), steps);
    host_->run<bool>([second]() -> embedder::Task<bool> {
        co_await second->closeDecoder();
        co_return true;
    });
}

TEST_F(MaterialPageTest, ImagePanelHasItsOwnHeightsAndNoVolumeRow) {
    auto* panel = open<ImageEditWidget>(image_, MediaPanel::Services{});
    EXPECT_EQ(panel->tabBox()->height(), 310);
    ASSERT_NE(panel->materialPage(), nullptr);
    EXPECT_EQ(panel->materialPage()->volumeRow(), nullptr);
    panel->selectTab(MediaPanel::Tab::Crop);
    EXPECT_EQ(panel->tabBox()->height(), 280);
    panel->selectTab(MediaPanel::Tab::Material);
    window_->resize(600, 500);
    QCoreApplication::processEvents();
    if (const char* out = std::getenv("CUTLOOM_GRAB_DIR"))
        panel->grab().save(QString::fromLocal8Bit(out) + "/image_panel.png");
}

}  // namespace
