// Voice recording into a slice on the real host services and the test run's sound server (scripts/test.sh
// starts PulseAudio; without a server the tests skip): the slice grows to the host's recorded length with its
// end on the frame grid and the cursor following it, undo and redo wait while the recording runs, and a start
// that fails, or a recording dropped without stop, leaves the undo stack working.
#include <gtest/gtest.h>

#include "drawable/audio_slice_recorder.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_time.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/host_error.h"
#include "model_slices_support.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// A null source of the test's own, loaded for the test's length; the default source is set back afterwards
// (the recorder makes the device it records from the default input).
class OwnSource {
  public:
    explicit OwnSource(const std::string& name) : before_(clients_test::pactl({"get-default-source"})) {
        index_ = clients_test::pactl(
                     {"load-module", "module-null-source", "source_name=" + name, "description=" + name})
                     .value_or("");
        const std::optional<std::string> sources = clients_test::pactl({"list", "sources", "short"});
        for (std::size_t at = 0; sources && at < sources->size();) {
            std::size_t end = sources->find('\n', at);
            if (end == std::string::npos) end = sources->size();
            const std::string line = sources->substr(at, end - at);
            if (line.find("\t" + name + "\t") != std::string::npos) device_ = line.substr(0, line.find('\t'));
            at = end + 1;
        }
    }
    ~OwnSource() {
        if (!index_.empty()) clients_test::pactl({"unload-module", index_});
        if (before_ && !before_->empty()) clients_test::pactl({"set-default-source", *before_});
    }
    // The host's id of the source, as the edit toolbar picks it; empty when it did not load.
    const std::string& device() const { return device_; }

  private:
    std::optional<std::string> before_;
    std::string index_;
    std::string device_;
};

class RecordingTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        if (IsSkipped()) return;
        if (!clients_test::pactl({"info"})) GTEST_SKIP() << "no sound server answers here";
        EmbededPlatform::instance().ensureInitialized();
        source_ = std::make_unique<OwnSource>("cutloom_model_voice");
        ASSERT_FALSE(source_->device().empty());
        // As the edit toolbar starts a recording: a 1 ms slice at the cursor, pushed as one step.
        slice_ = make<EditRecordSlice>(1, q(folder_.path() / "voice.wav"), 1000);
        slice_->setRecording(true);
        add(slice_);
        onLoop([&] { project().setPreviewPts(1000); });
    }
    void TearDown() override {
        recorder_.reset();
        source_.reset();
        SliceTest::TearDown();
    }

    static QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
    std::int64_t hostProgress() {
        return await<std::int64_t>([]() -> embedder::Task<std::int64_t> {
            const std::optional<std::int64_t> progress =
                co_await EmbededPlatform::instance().audioRecorderGetProgress(0);
            co_return progress.value_or(-1);
        });
    }
    bool start(const std::string& device) {
        return await<bool>([&] { return recorder_->start(device); });
    }
    bool onTrack() const { return project().getSliceTrack(*slice_) != nullptr; }
    EditProject& project() const { return const_cast<RecordingTest*>(this)->SliceTest::project(); }

    std::unique_ptr<OwnSource> source_;
    std::shared_ptr<EditRecordSlice> slice_;
    std::unique_ptr<AudioSliceRecorder> recorder_;
    int redraws_ = 0;
};

TEST_F(RecordingTest, TheSliceGrowsToTheRecordedLengthWhileUndoWaits) {
    ChangeStack& stack = ChangeStack::instance();
    recorder_ = std::make_unique<AudioSliceRecorder>(project(), slice_, [this] { ++redraws_; });
    ASSERT_TRUE(start(source_->device()));
    EXPECT_TRUE(stack.isDisabled());
    onLoop([&] { stack.undo(); });
    EXPECT_TRUE(onTrack()) << "no undo pulls the slice away while it is written";

    std::int64_t previousEnd = slice_->end();
    for (int step = 1; step <= 4; ++step) {
        settle(std::chrono::milliseconds(150));
        const std::int64_t before = hostProgress();
        awaitVoid([&] { return recorder_->updateProgress(); });
        const std::int64_t after = hostProgress();
        ASSERT_GE(before, 0);
        const std::int64_t end = slice_->end();
        EXPECT_EQ(slice_->start(), 1000);
        EXPECT_GE(end, snapToFrame(1000 + before)) << "step " << step;
        EXPECT_LE(end, snapToFrame(1000 + after)) << "step " << step;
        EXPECT_EQ(snapToFrame(end), end) << "the end lies on the frame grid";
        EXPECT_GT(end, previousEnd) << "step " << step;
        EXPECT_EQ(project().previewPts(), end) << "the cursor follows the end";
        EXPECT_GE(project().duration(), end);
        EXPECT_EQ(redraws_, step);
        previousEnd = end;
    }

    recorder_->setFollowCursor(false);
    settle(std::chrono::milliseconds(150));
    awaitVoid([&] { return recorder_->updateProgress(); });
    EXPECT_GT(slice_->end(), previousEnd);
    EXPECT_EQ(project().previewPts(), previousEnd) << "the cursor stays once it no longer follows";

    awaitVoid([&] { return recorder_->stop(); });
    EXPECT_FALSE(stack.isDisabled());
    EXPECT_TRUE(slice_->selected());
    ASSERT_TRUE(runUntil([&] { return slice_->mediaInfo().has_value(); })) << "the recorded file is probed";
    EXPECT_FALSE(slice_->recording());
    // The slice is its WAV, to the sample (a sample is 91 us).
    EXPECT_NEAR(static_cast<double>(slice_->mediaInfo()->duration()), slice_->duration() * 1000.0, 91);
    // A progress step after the end changes nothing.
    const std::int64_t finalEnd = slice_->end();
    awaitVoid([&] { return recorder_->updateProgress(); });
    EXPECT_EQ(slice_->end(), finalEnd);

    onLoop([&] { stack.undo(); });
    EXPECT_FALSE(onTrack()) << "undo works again after stop";
    onLoop([&] { stack.redo(); });
    EXPECT_TRUE(onTrack());
}

// A voice-over started right after a step back: the cursor (and so the slice's start) is a grid time, and
// neither that slice nor one starting off the grid (a project of an older editor) ever has a negative length,
// also in the first milliseconds, when less than a frame has been recorded.
TEST_F(RecordingTest, ARecordingAfterAStepBackNeverHasANegativeLength) {
    onLoop([&] {
        project().setPreviewPts(1100);
        project().previousFrame();
    });
    const std::int64_t cursor = project().previewPts();
    EXPECT_EQ(cursor, 1066) << "a step back lands on a grid time";
    for (const std::int64_t start : {cursor, std::int64_t{1067}}) {
        SCOPED_TRACE(start);
        const auto slice =
            make<EditRecordSlice>(1, q(folder_.path() / ("v" + std::to_string(start) + ".wav")), start);
        slice->setRecording(true);
        add(slice);
        auto recorder = std::make_unique<AudioSliceRecorder>(project(), slice);
        ASSERT_TRUE(await<bool>([&] { return recorder->start(source_->device()); }));
        for (int step = 0; step < 200 && hostProgress() < 40; ++step) {
            awaitVoid([&] { return recorder->updateProgress(); });
            ASSERT_GE(slice->duration(), 0) << "after " << hostProgress() << " ms recorded";
        }
        awaitVoid([&] { return recorder->stop(); });
        onLoop([&] { recorder.reset(); });
    }
}

TEST_F(RecordingTest, AStartThatFailsLeavesTheUndoStackEnabled) {
    ChangeStack& stack = ChangeStack::instance();
    recorder_ = std::make_unique<AudioSliceRecorder>(project(), slice_);
    EXPECT_THROW(start("not a device"), HostError);
    EXPECT_FALSE(stack.isDisabled());
    EXPECT_TRUE(stack.canUndo());
    awaitVoid([&] { return recorder_->updateProgress(); });
    EXPECT_EQ(slice_->duration(), 1) << "nothing records: no progress";
}

TEST_F(RecordingTest, ARecordingDroppedWithoutStopGivesTheUndoStackBack) {
    recorder_ = std::make_unique<AudioSliceRecorder>(project(), slice_);
    ASSERT_TRUE(start(source_->device()));
    EXPECT_TRUE(ChangeStack::instance().isDisabled());
    onLoop([&] { recorder_.reset(); });
    settle();
    EXPECT_FALSE(ChangeStack::instance().isDisabled());
    EXPECT_TRUE(ChangeStack::instance().canUndo());
}

TEST_F(RecordingTest, TheHostsStopReportStopsTheRecording) {
    recorder_ = std::make_unique<AudioSliceRecorder>(project(), slice_);
    ASSERT_TRUE(start(source_->device()));
    settle(std::chrono::milliseconds(200));
    host().plugin().sendEvent("onRecordStopped", embedder::Value(std::int64_t{0}));
    ASSERT_TRUE(runUntil([] { return !ChangeStack::instance().isDisabled(); }));
    EXPECT_TRUE(slice_->selected());
    EXPECT_EQ(hostProgress(), -1) << "the host recorder was stopped";
}

}  // namespace
