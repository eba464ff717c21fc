// Dub for real: the edit toolbar over the editor's playback clock and voice recorder, the real host services
// in-process and a null source of the test run's sound server (scripts/test.sh starts PulseAudio; without a
// server the test skips). Dub, two seconds, Dub gives a WAV in ~/Cutloom as long as the time between the two
// presses (on the frame grid), whatever a loaded machine does meanwhile, and a slice of the WAV's length on
// an audio track; undo waits while it records, and one undo afterwards takes the slice and the track made for
// it. With no input device listed, the error shows.
#include <QDir>
#include <QFile>

#include <chrono>

#include "app_config/app_config.h"
#include "clients_tools.h"
#include "controller/playback_controller.h"
#include "drawable/edit_track.h"
#include "ui/widget/toolbar/toolbar_icon_button.h"
#include "ui/widget/toolbar/toolbar_text_button.h"
#include "ui/widget/toolbar/toolbar_widget.h"
#include "ui_dialogs_host.h"
#include "ui_menubar_support.h"

namespace {

using namespace menubartest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_menubar_dub"));

// A null source of the test's own for the test's length; the default source is set back afterwards.
class OwnSource {
  public:
    explicit OwnSource(const std::string& name) : before_(clients_test::pactl({"get-default-source"})) {
        index_ = clients_test::pactl(
                     {"load-module", "module-null-source", "source_name=" + name, "description=" + name})
                     .value_or("");
        if (!index_.empty()) clients_test::pactl({"set-default-source", name});
    }
    ~OwnSource() {
        if (!index_.empty()) clients_test::pactl({"unload-module", index_});
        if (before_ && !before_->empty()) clients_test::pactl({"set-default-source", *before_});
    }
    bool loaded() const { return !index_.empty(); }

  private:
    std::optional<std::string> before_;
    std::string index_;
};

class DubTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (IsSkipped()) return;
        if (!clients_test::pactl({"info"})) GTEST_SKIP() << "no sound server answers here";
        host_ = std::make_unique<dialogs_test::EmbeddedHost>();
        source_ = std::make_unique<OwnSource>("cutloom_menubar_dub");
        ASSERT_TRUE(source_->loaded());
        editor_ = std::make_unique<EditorContext>(*window_, std::vector<FontData>{}, IniDocument{},
                                                  settingsPath(), playbackControllerFactory());
        AudioDeviceEnumerator::instance().start();
        toolbar_ = new ToolbarWidget(*editor_, ToolbarWidget::Services{});
        window_->setCentralWidget(toolbar_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        if (editor_) {
            if (ProjectPreviewController* controller = editor_->project().previewController()) {
                bool stopped = false;
                [](ProjectPreviewController& c, bool& done) -> embedder::Task<void> {
                    co_await c.stop(StopCursor::TakePlayedPosition);
                    done = true;
                }(*controller, stopped)
                                                                   .detach();
                waitUntil([&] { return stopped; });
            }
            delete toolbar_;
        }
        EditorFixture::TearDown();
        source_.reset();
        host_.reset();
    }

    PlaybackController& controller() {
        return static_cast<PlaybackController&>(*editor_->project().previewController());
    }
    int audioTracks() { return editor_->project().getTrackCount(EditTrackType::audio); }

    std::unique_ptr<dialogs_test::EmbeddedHost> host_;
    std::unique_ptr<OwnSource> source_;
    ToolbarWidget* toolbar_ = nullptr;
};

TEST_F(DubTest, DubTwoSecondsDubGivesAWavOfTheTimeBetweenThePressesAndASliceThatOneUndoTakes) {
    ASSERT_TRUE(waitUntil([] { return !AudioDeviceEnumerator::instance().inputDevices().empty(); }))
        << "the host lists the null source";
    EditProject& project = editor_->project();
    // Track A holds a slice beyond the cursor: the recording gets a track of its own.
    auto busy = std::make_shared<KindSlice>(EditSliceType::audio, 0, 9000);
    project.getTypeTracks(EditTrackType::audio).front()->addEditSlice(busy);
    project.setPreviewPts(1000);
    ChangeStack& stack = ChangeStack::instance();

    // Each press's moment lies between the clock's readings around its click (a click is handled at once).
    using Clock = std::chrono::steady_clock;
    const Clock::time_point beforeFirst = Clock::now();
    QTest::mouseClick(toolbar_->dubButton(), Qt::LeftButton);
    const Clock::time_point afterFirst = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return controller().isRecording(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return audioTracks() == 2; }));
    EXPECT_TRUE(stack.isDisabled());
    EXPECT_FALSE(toolbar_->undoButton()->isEnabled()) << "undo waits while recording";
    const std::shared_ptr<EditSlice> slice =
        project.getTypeTracks(EditTrackType::audio).back()->slices().at(0);
    EXPECT_EQ(slice->start(), 1000);
    QTest::qWait(2000);
    const Clock::time_point beforeSecond = Clock::now();
    QTest::mouseClick(toolbar_->dubButton(), Qt::LeftButton);
    const Clock::time_point afterSecond = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return !controller().isRecording() && !stack.isDisabled(); }, 10s));

    const auto* recorded = dynamic_cast<const EditRecordSlice*>(slice.get());
    ASSERT_NE(recorded, nullptr);
    ASSERT_TRUE(waitUntil([&] { return recorded->mediaInfo().has_value(); }, 10s)) << "the file is probed";
    EXPECT_FALSE(recorded->recording());
    EXPECT_EQ(QFileInfo(recorded->path()).absolutePath(), QDir::home().filePath(QStringLiteral("Cutloom")));
    QFile wav(recorded->path());
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    EXPECT_EQ(wav.read(4), QByteArray("RIFF"));
    // 16-bit mono at 11,025 Hz: 22,050 bytes a second. The time between the presses, its end on the frame
    // grid (a frame is 33 or 34 ms), to the sample.
    const double seconds = static_cast<double>(wav.size() - 44) / 22050.0;
    const auto between = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    EXPECT_GE(seconds, between(afterFirst, beforeSecond) - 0.034);
    EXPECT_LE(seconds, between(beforeFirst, afterSecond) + 0.002);
    EXPECT_GE(seconds, 2.0 - 0.034);
    EXPECT_NEAR(static_cast<double>(slice->duration()), seconds * 1000, 0.1) << "the slice is its WAV";
    EXPECT_EQ(slice->end(), 1000 + slice->duration());
    EXPECT_TRUE(slice->selected());

    ASSERT_TRUE(toolbar_->undoButton()->isEnabled());
    QTest::mouseClick(toolbar_->undoButton(), Qt::LeftButton);
    EXPECT_EQ(audioTracks(), 1) << "one undo takes the slice and its track";
    EXPECT_FALSE(project.getTypeTracks(EditTrackType::audio).front()->holds(*slice));
}

TEST_F(DubTest, WithoutAnInputDeviceTheErrorShowsAndNothingRecords) {
    ASSERT_TRUE(waitUntil([] { return !AudioDeviceEnumerator::instance().inputDevices().empty(); }));
    // The host's list, as it would read with every source gone.
    AudioDeviceEnumerator::instance().onDeviceListChanged({});
    QTest::mouseClick(toolbar_->dubButton(), Qt::LeftButton);
    ASSERT_NE(toolbar_->lastMessage(), nullptr);
    EXPECT_EQ(toolbar_->lastMessage()->messageLabel()->text(), QStringLiteral("No mic was detected"));
    QTest::qWait(200);
    EXPECT_FALSE(controller().isRecording());
    EXPECT_EQ(ChangeStack::instance().undoCount(), 0U);
}

}  // namespace
