// The playback clock with a PCM output whose counts the test sets, the real media core mixer and slices of
// a constant tone: played frames to cursor positions, the two seconds queued before the start, block
// alignment and levels, the refill decisions of the ticks and their order, the end, the busy guard, the
// record-starting case, where a stop leaves the cursor, the last update after a stop outliving the player's
// holders and the project, failures, and the voice recording's part of the clock.
#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/edit_project_player.h"
#include "controller/playback_controller.h"
#include "controller_test_support.h"
#include "drawable/edit_project.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_track.h"
#include "embedder/lifetime.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace {

using namespace playtest;
using embedder::Bytes;
using embedder::Task;
using modeltest::Gate;

// The initialiser runs before main, so the environments are registered by the time the tests
// start. The comma expression only turns the call into a value that a constant can hold.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// Bytes in one mixed block. A block covers 100 ms, which is 4,410 frames at 44,100 Hz, so twenty
// of them make the two seconds queued at a start.
constexpr std::size_t kBlock = EditProjectPlayer::kAudioSamplePackageSize;

// A recorder that records nothing: it notes the clock's calls.
class FakeRecorder : public SliceRecorder {
  public:
    // Keeps a reference to the fixture's journal, so recorder calls and output calls land in one
    // list and their relative order can be checked.
    explicit FakeRecorder(Journal& journal) : journal_(journal) {}

    Task<bool> start(std::string deviceId) override {
        journal_.push_back("record " + deviceId);
        co_return startAnswer;
    }
    Task<void> stop() override {
        journal_.push_back("record stop");
        co_return;
    }
    Task<void> updateProgress() override {
        // Ticks are counted, not journalled, because the clock repeats them for as long as a
        // recording lasts.
        ++ticks;
        co_return;
    }
    void setFollowCursor(bool follow) override { following = follow; }

    // What start answers. The fixture copies recorderStarts_ here when the controller asks for a
    // recorder, so a test sets that flag before it calls record.
    bool startAnswer = true;
    bool following = true;
    int ticks = 0;

  private:
    Journal& journal_;
};

class Playback : public modeltest::MediaCoreTest {
  protected:
    void SetUp() override {
        MediaCoreTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here. The project then stays null, which TearDown's reset accepts.
        if (IsSkipped()) return;
        PlaybackOptions options;
        // The lambdas read the fixture's fields when the controller calls them, not when the
        // options are built. A test can therefore change the next output, the recorder's answer or
        // the input devices after SetUp.
        options.makeOutput = [this] { return makeOutput(); };
        options.makeRecorder = [this](EditProject&, std::shared_ptr<EditRecordSlice>) {
            recorder_ = std::make_shared<FakeRecorder>(journal_);
            recorder_->startAnswer = recorderStarts_;
            return recorder_;
        };
        options.hasInputDevices = [this] { return hasInputDevices_; };
        project_ = std::make_unique<EditProject>(playbackControllerFactory(options));
        QObject::connect(project_.get(), &EditProject::changed, [this] { ++notified_; });
        // Cursor moves go into the same journal as the output's calls, which lets a test check
        // that a tick moves the cursor before it writes sound. Calls to setPreviewPts made by the
        // test are noted too, so tests clear the journal after placing the cursor.
        QObject::connect(&project_->trackNotifier(), &TrackUpdateNotifier::changed,
                         [this] { journal_.push_back("cursor " + std::to_string(project_->previewPts())); });
    }
    void TearDown() override {
        // The project goes while the journal and the counter are still alive, because its signal
        // handlers write to both.
        project_.reset();
        runFor(20ms);  // stops scheduled by the clock find the controller gone
        MediaCoreTest::TearDown();
    }

    Task<std::shared_ptr<PcmOutput>> makeOutput() {
        // Thrown inside the coroutine, so the failure comes through the task that the controller
        // awaits.
        if (outputFails_) throw std::runtime_error("no player");
        auto output = std::make_shared<FakeOutput>(journal_);
        // The next... fields are copied once for each output. Changing them later affects the
        // following start only, while a running output is changed through output().
        output->isValid = nextValid_;
        output->startAnswer = nextStartAnswer_;
        output->startGate = nextStartGate_;
        outputs_.push_back(output);
        co_return output;
    }

    PlaybackController& controller() {
        // The cast holds because SetUp built the project with playbackControllerFactory, so its
        // preview controller is a PlaybackController.
        return static_cast<PlaybackController&>(*project_->previewController());
    }
    // The output of the newest start that got one. It needs at least one such start, and after a
    // start that failed to make an output it still means the previous one.
    FakeOutput& output() { return *outputs_.back(); }

    // A tone slice on the default track of the type, put there as a drop does.
    std::shared_ptr<ToneSlice> tone(EditTrackType type, std::int64_t start, std::int64_t duration,
                                    std::int16_t value) {
        auto slice = std::make_shared<ToneSlice>(start, duration, value);
        ChangeStack::instance().add(
            std::make_unique<AddSliceChange>(*project_, project_->getTypeTracks(type).front(), slice));
        return slice;
    }
    // Without a gate the start has finished by the time detach returns, so the clearing removes
    // its twenty writes, its "start" entry and its notification, and a test sees only what
    // follows. With nextStartGate_ set the start is still suspended here, and its notification is
    // counted once the gate opens. The blocks stored in the output are kept in both cases.
    void startAt(std::int64_t cursor) {
        project_->setPreviewPts(cursor);
        controller().startPlayer().detach();
        journal_.clear();
        notified_ = 0;
    }
    // One clock tick of the running player, without the clock.
    void tick(std::int64_t played, std::int64_t buffered) {
        // The counts must be in place before updateProgress asks for them. A player has to exist,
        // so this is for use after a start and before a stop.
        output().played = played;
        output().buffered = buffered;
        controller().player()->updateProgress().detach();
    }
    // startRecord, its answer landing in `answer`.
    void record(bool& answer, std::string deviceId) {
        recordInto(controller(), answer, std::move(deviceId)).detach();
    }
    // The answer is written through the reference only when startRecord completes, so the caller's
    // bool must outlive the task. Tests preset it to the opposite of what they expect, which shows
    // that an answer really arrived.
    static Task<void> recordInto(PlaybackController& controller, bool& answer, std::string deviceId) {
        answer = co_await controller.startRecord(std::move(deviceId), nullptr);
    }
    // Blocks written since the journal was last cleared, whatever other entries lie between them.
    int writes() const { return static_cast<int>(std::count(journal_.begin(), journal_.end(), "write")); }

    std::unique_ptr<EditProject> project_;
    std::vector<std::shared_ptr<FakeOutput>> outputs_;
    std::shared_ptr<FakeRecorder> recorder_;
    Journal journal_;
    int notified_ = 0;
    bool nextValid_ = true;
    bool nextStartAnswer_ = true;
    bool outputFails_ = false;
    bool recorderStarts_ = true;
    bool hasInputDevices_ = true;
    // Not owned, and handed to every output made while it is set. The gate has to outlive any
    // start that waits on it.
    Gate* nextStartGate_ = nullptr;
};

// --- the cursor ------------------------------------------------------------------------------------------

struct CursorCase {
    // Times are in milliseconds, while played counts frames at 44,100 per second.
    std::int64_t start;
    std::int64_t duration;
    std::int64_t played;  // frames
    std::int64_t cursor;
    bool ends;
};

TEST_F(Playback, PlayedFramesBecomeTheCursorOnTheFrameGridCappedAtTheEnd) {
    // The position is the start plus the played time in whole milliseconds, snapped to a frame.
    // From 0, 1,455 frames are 32 ms and stay at 0, while 1,456 reach 33 ms and show 33. From
    // 2,900, 4,366 frames give 2,999, which snaps to 3,000 and counts as the end; 4,321 give
    // 2,997, which still shows 2,966.
    const std::vector<CursorCase> cases = {
        {5000, 10000, 0, 5000, false},
        {5000, 10000, 1470, 5033, false},
        {5000, 10000, 2911, 5066, false},
        {5000, 10000, 4366, 5100, false},
        {5000, 10000, 44100, 6000, false},
        {0, 10000, 1455, 0, false},
        {0, 10000, 1456, 33, false},
        {0, 10000, 2867, 33, false},
        {0, 10000, 2911, 66, false},
        {0, 10000, 4321, 66, false},
        {0, 10000, 4366, 100, false},
        {1234, 10000, 0, 1233, false},
        {2900, 3000, 4366, 3000, true},
        {2900, 3000, 4410, 3000, true},
        {2900, 3000, 441000, 3000, true},
        {2900, 3000, 4321, 2966, false},
        // An end off the 30 fps grid: the capped 2,990 shows as 2,966, and the end is reached all the same.
        {2900, 2990, 3969, 2966, true},
        {2900, 2990, 3924, 2966, false},
    };
    auto slice = tone(EditTrackType::music, 0, 10000, 1000);
    embedder::Lifetime lifetime;
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << ", duration " << c.duration << ", played " << c.played);
        // The slice begins at 0 and is the only one, so its duration becomes the project's once
        // updateDuration has run.
        slice->setDuration(c.duration);
        project_->updateDuration();
        ASSERT_EQ(project_->duration(), c.duration);
        project_->setPreviewPts(c.start);
        int ends = 0;
        // A fresh player for each case takes its start position from the cursor set just above. It
        // has no output: the counts are passed in directly, and the callback counts how often the
        // end is reported.
        const auto player =
            std::make_shared<EditProjectPlayer>(*project_, lifetime.token(), [&ends] { ++ends; });
        // The start position is kept as given, off the grid too: 1,234 stays 1,234 although the
        // cursor then shows 1,233.
        EXPECT_EQ(player->startPosition(), c.start);
        player->onAudioPlayProgress(c.played, 50000);
        EXPECT_EQ(project_->previewPts(), c.cursor);
        EXPECT_EQ(ends, c.ends ? 1 : 0);
    }
    // Frame times are cut to whole milliseconds: 33, 66, 100. A time less than a millisecond short
    // of a frame counts as that frame, so 99 becomes 100 while 98 still belongs to 66. Without
    // that, the cut values 33 and 66 would fall back one frame when snapped again.
    for (const auto& [time, snapped] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 0}, {32, 0}, {33, 33}, {65, 33}, {66, 66}, {98, 66}, {99, 100}, {1099, 1100}, {1100, 1100}})
        EXPECT_EQ(EditProjectPlayer::snapToFrame(time), snapped) << time;
}

TEST_F(Playback, TheCursorIsWrittenOnlyWhenItMovesAndWhileTheUserHasNotTakenIt) {
    tone(EditTrackType::music, 0, 10000, 1000);
    startAt(0);
    tick(1470, 50000);
    tick(1500, 50000);  // still 33: not written again
    tick(2911, 50000);
    // Only cursor entries are counted, because 50,000 buffered frames are below the refill limit
    // and these ticks write sound as well. The two entries are 33 and 66.
    EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                            [](const std::string& e) { return e.rfind("cursor", 0) == 0; }),
              2);
    // One second has been played, which would put the cursor at 1,000. It stays at 66 because the
    // player may no longer write it.
    controller().player()->setUpdateCursor(false);
    tick(44100, 50000);
    EXPECT_EQ(project_->previewPts(), 66);
}

// --- the sound -------------------------------------------------------------------------------------------

TEST_F(Playback, StartQueuesTwentyMixedBlocksOfTheSoundTracksBeforeTheOutputStarts) {
    auto music = tone(EditTrackType::music, 0, 5000, 1000);
    auto voice = tone(EditTrackType::audio, 0, 5000, 2000);
    auto onImages = tone(EditTrackType::image, 0, 5000, 4000);  // not a track that sounds
    // startAt is not used here, since it would clear the very journal entries this test checks.
    project_->setPreviewPts(300);
    journal_.clear();
    notified_ = 0;
    controller().startPlayer().detach();

    ASSERT_TRUE(controller().isPlaying());
    EXPECT_TRUE(controller().clockRunning());
    EXPECT_EQ(notified_, 1);
    // Twenty writes and then the start, with nothing between or after them: the output must not
    // begin before its queue is filled, and starting does not move the cursor.
    Journal expected(20, "write");
    expected.push_back("start");
    EXPECT_EQ(journal_, expected);
    ASSERT_EQ(output().blocks.size(), 20u);
    for (const Bytes& block : output().blocks) {
        ASSERT_EQ(block.size(), kBlock);
        const std::vector<std::int16_t> samples = samplesOf(block);
        // 1,000 from the music and 2,000 from the voice add up to 3,000. The 4,000 on the image
        // track would show here if it were mixed in.
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 3000; }));
    }
    // Each sounding slice is read once per block, in windows of 100 ms from the cursor: 300, 400
    // and so on up to 2,200. The next block to mix therefore begins at 2,300.
    std::vector<std::int64_t> windows;
    for (std::int64_t at = 300; at < 2300; at += 100)
        windows.push_back(at);
    EXPECT_EQ(music->reads, windows);
    EXPECT_EQ(voice->reads, windows);
    EXPECT_TRUE(onImages->reads.empty());
    // Zero means that the slice was given no mixer channel.
    EXPECT_EQ(onImages->audioChannel(), 0);
    EXPECT_EQ(controller().player()->nextMixPosition(), 2300);

    // Each start gives every slice a channel of the new player's mixer.
    const std::int32_t firstMusic = music->audioChannel(), firstVoice = voice->audioChannel();
    EXPECT_NE(firstMusic, 0);
    EXPECT_NE(firstMusic, firstVoice);
    // Starting while playing replaces the player: the first output is stopped once and a second
    // one is made. Channels belong to a player's mixer, so the slices must not keep the old ones.
    controller().startPlayer().detach();
    EXPECT_EQ(outputs_.size(), 2u);
    EXPECT_EQ(outputs_[0]->stops, 1);
    EXPECT_NE(music->audioChannel(), firstMusic);
    EXPECT_NE(voice->audioChannel(), firstVoice);
}

TEST_F(Playback, ASliceThatStartsInsideABlockSoundsFromItsStart) {
    tone(EditTrackType::music, 1050, 2000, 1000);
    startAt(1000);
    const std::vector<std::int16_t> first = samplesOf(outputs_.back()->blocks.at(0));
    // 50 x 44,100 / 1,000 is 2,205 frames, or 4,410 samples over two channels. The slice begins at
    // 1,050 in a block that covers 1,000 to 1,100, so exactly the first half is silent.
    const std::size_t silent = 50 * 44100 / 1000 * 2;  // 50 ms of two channels
    EXPECT_TRUE(std::all_of(first.begin(), first.begin() + silent, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(first.begin() + silent, first.end(), [](std::int16_t s) { return s == 1000; }));
    const std::vector<std::int16_t> second = samplesOf(outputs_.back()->blocks.at(1));
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](std::int16_t s) { return s == 1000; }));
}

struct LevelCase {
    int volume;
    bool mute;
    std::int16_t sample;  // 8,000 at that level
};

TEST_F(Playback, VolumeIsTheNearestPercentOf128AndAMutedSliceIsReadAndPushedSilent) {
    // Volume is turned into a whole percentage first: 100 of 128 is 78.1, so 78 percent of 8,000
    // gives 6,240. 90 gives 70 percent, and 1 gives 0.8, which rounds up to 1 percent and 80
    // instead of silence.
    const std::vector<LevelCase> cases = {{128, false, 8000}, {64, false, 4000}, {100, false, 6240},
                                          {90, false, 5600},  {1, false, 80},    {128, true, 0}};
    auto slice = tone(EditTrackType::music, 0, 5000, 8000);
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << (c.mute ? ", muted" : ""));
        slice->setVolume(c.volume);
        slice->setMute(c.mute);
        // Each pass starts a new player that reads the slice again, so the reads of the previous
        // pass are dropped to keep the count at twenty.
        slice->reads.clear();
        startAt(0);
        EXPECT_EQ(slice->reads.size(), 20u) << "every slice is read, a muted one too";
        const std::vector<std::int16_t> samples = samplesOf(output().blocks.at(0));
        EXPECT_TRUE(
            std::all_of(samples.begin(), samples.end(), [&](std::int16_t s) { return s == c.sample; }))
            << "first sample " << samples.front();
    }
}

// --- the ticks -------------------------------------------------------------------------------------------

TEST_F(Playback, ATickReadsTheCountsThenMovesTheCursorThenFillsTheQueueBackToASecondAndAHalf) {
    auto slice = tone(EditTrackType::music, 0, 10000, 1000);
    startAt(0);
    constexpr std::int64_t kFull = EditProjectPlayer::kRefillBelowFrames;
    static_assert(kFull == 66150, "a second and a half");

    // The start has already mixed up to 2,000, and a queue of exactly the limit counts as full.
    // The journal shows both counts being read before the cursor moves.
    tick(1470, kFull);  // full: nothing to add
    EXPECT_EQ(journal_, (Journal{"progress", "buffered", "cursor 33"}));
    EXPECT_FALSE(controller().player()->needMore());

    journal_.clear();
    slice->reads.clear();
    tick(2911, kFull - 1);  // one frame short: one block fills it
    EXPECT_EQ(journal_, (Journal{"progress", "buffered", "cursor 66", "write"}));
    EXPECT_EQ(slice->reads, (std::vector<std::int64_t>{2000}));
    EXPECT_EQ(controller().player()->nextMixPosition(), 2100);

    // A late tick finds a second missing: it catches up at once, block after block, not one per tick.
    journal_.clear();
    slice->reads.clear();
    // 44,100 missing frames are ten blocks of 4,410, read at 2,100 to 3,000 within this one tick.
    tick(2911, kFull - 44100);
    EXPECT_EQ(writes(), 10);
    EXPECT_EQ(slice->reads.front(), 2100);
    EXPECT_EQ(slice->reads.back(), 3000);
    EXPECT_EQ(controller().player()->nextMixPosition(), 3100);

    // A mix still waiting for its sound at the next ticks: they add nothing. Once the sound comes the refill
    // goes on until the queue, as the newest tick counted it, is full.
    Gate gate;
    // From here the slice's reads wait at the gate, which holds the mix in the middle of a block.
    slice->gate = &gate;
    journal_.clear();
    tick(2911, 10000);
    EXPECT_TRUE(controller().player()->mixing());
    tick(2911, 10000);
    tick(2911, 10000);
    // One waiting read after three ticks shows that the later two did not begin a mix of their
    // own. Two mixes at once would queue sound twice or out of order.
    EXPECT_EQ(gate.waiting(), 1u);
    EXPECT_EQ(writes(), 0);
    // Removed before the gate opens, so that the reads for the remaining blocks do not wait again.
    slice->gate = nullptr;
    gate.open();
    // Twelve blocks would reach only 62,920 frames, so a thirteenth is needed. Mixing moves on by
    // 1,300 ms, from 3,100 to 4,400.
    EXPECT_EQ(writes(), 13);  // 10,000 + 13 x 4,410 >= 66,150
    EXPECT_FALSE(controller().player()->mixing());
    EXPECT_EQ(controller().player()->nextMixPosition(), 4400);
    tick(2911, kFull);
    EXPECT_EQ(writes(), 13);
}

TEST_F(Playback, TheClockTicksEvery30msAndTheEndStopsPlayback100msLaterOnlyOnce) {
    tone(EditTrackType::music, 0, 3000, 1000);
    startAt(2900);
    const auto begun = std::chrono::steady_clock::now();
    runFor(300ms);
    // One tick per 30 ms that really passed; a loaded machine may lose some, never gain.
    const auto ticks = (std::chrono::steady_clock::now() - begun) / 30ms;
    // The lower bound is loose, since about ten ticks fit into 300 ms but a busy machine may
    // deliver fewer. The upper bound follows the time that really passed.
    EXPECT_GE(output().progressCalls, 5);
    EXPECT_LE(output().progressCalls, ticks + 1);
    EXPECT_EQ(project_->previewPts(), 2900);

    // 4,410 frames are 100 ms, which takes the cursor from 2,900 to the project's end at 3,000.
    output().played = 4410;  // the end
    ASSERT_TRUE(runUntil([&] { return project_->previewPts() == 3000; }, 2s));
    const auto reached = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return !controller().isPlaying(); }, 2s));
    const auto stopped = std::chrono::steady_clock::now();
    // A little under 100 ms is accepted, because the end is noticed by polling and so slightly
    // after the tick that reached it.
    EXPECT_GE(stopped - reached, 95ms);
    EXPECT_LE(stopped - reached, 250ms);
    EXPECT_EQ(output().stops, 1);
    EXPECT_FALSE(controller().clockRunning());

    // Ticks at the end after the first scheduled stops of their own; they must not stop a playback that
    // begins right after the first one stopped.
    startAt(0);
    ASSERT_TRUE(controller().isPlaying());
    // Long enough for any stop scheduled with the 100 ms delay during the first playback to have
    // fired.
    runFor(300ms);
    EXPECT_TRUE(controller().isPlaying());
    EXPECT_EQ(outputs_.at(0)->stops, 1);
    EXPECT_EQ(outputs_.at(1)->stops, 0);
}

// --- starting and stopping -------------------------------------------------------------------------------

TEST_F(Playback, AStartOrAStopAskedForWhileAStartIsInProgressIsIgnored) {
    tone(EditTrackType::music, 0, 3000, 1000);
    Gate gate;
    // The output's start waits at this gate, which keeps the controller busy while the other calls
    // are made.
    nextStartGate_ = &gate;
    startAt(0);
    ASSERT_TRUE(controller().isBusy());
    controller().startPlayer().detach();
    controller().restartPlayer().detach();
    controller().stop(StopCursor::TakePlayedPosition).detach();
    // Preset to true, so false shows that startRecord answered at once and did not wait for the
    // start in progress.
    bool recorded = true;
    record(recorded, "1");
    EXPECT_FALSE(recorded);
    EXPECT_EQ(outputs_.size(), 1u);
    EXPECT_EQ(output().stops, 0);
    // Neither the ignored calls nor the unfinished start notify. The single notification below
    // comes when the start completes.
    EXPECT_EQ(notified_, 0);

    gate.open();
    EXPECT_FALSE(controller().isBusy());
    EXPECT_TRUE(controller().isPlaying());
    EXPECT_TRUE(controller().clockRunning());
    EXPECT_EQ(notified_, 1);
}

TEST_F(Playback, APlayerThatFinishesStartingWhileARecordingIsPreparedStopsAtOnce) {
    tone(EditTrackType::music, 0, 3000, 1000);
    Gate gate;
    nextStartGate_ = &gate;
    startAt(0);
    // Set after the start has begun, so the controller has to look at the flag again once the
    // output has started. It also clears the flag, otherwise later starts would be stopped as
    // well.
    controller().setRecordStarting(true);  // the edit toolbar prepares a recording
    gate.open();
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_FALSE(controller().clockRunning());
    EXPECT_FALSE(controller().recordStarting());
    EXPECT_EQ(output().stops, 1);
    EXPECT_EQ(notified_, 1);  // the stop's; the start itself does not notify
}

struct StopCase {
    StopCursor cursor;
    std::int64_t after;  // the cursor once everything has landed
    int progressCalls;
};

TEST_F(Playback, AStopKeepingTheCursorLeavesItWhereTheUserPutsItOtherwiseThePlayedPositionWins) {
    // Keeping the cursor makes no further progress call, so only the waiting tick's is counted.
    // Taking the played position asks once more, and 44,100 frames put the cursor at 1,000 over
    // the user's 5,000.
    const std::vector<StopCase> cases = {{StopCursor::KeepCursor, 5000, 1},
                                         {StopCursor::TakePlayedPosition, 1000, 2}};
    tone(EditTrackType::music, 0, 10000, 1000);
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.cursor == StopCursor::KeepCursor ? "keep" : "take");
        startAt(0);
        Gate gate;
        output().progressGate = &gate;
        // Only 1,000 frames are buffered, so this tick would refill the queue if it went on as
        // usual. It resumes after the stop and must write nothing.
        tick(44100, 1000);  // a tick still waiting for its counts, which ask for more sound
        controller().stop(c.cursor).detach();
        EXPECT_FALSE(controller().isPlaying());
        EXPECT_EQ(notified_, 1);
        project_->setPreviewPts(5000);  // the user's press on the ruler
        gate.open();
        EXPECT_EQ(project_->previewPts(), c.after);
        EXPECT_EQ(output().progressCalls, c.progressCalls);
        EXPECT_EQ(writes(), 0) << "a stopped output is fed no more";
    }
}

TEST_F(Playback, TheLastUpdateAfterAStopKeepsThePlayerAndItsOutputAndOutlivesTheProject) {
    auto slice = tone(EditTrackType::music, 0, 10000, 1000);
    startAt(0);
    Gate gate;
    output().progressGate = &gate;
    std::weak_ptr<EditProjectPlayer> player = controller().player();
    std::weak_ptr<FakeOutput> fake = outputs_.back();
    controller().stop(StopCursor::TakePlayedPosition).detach();
    // Drops the fixture's own reference, so that only the update in flight can keep the output
    // alive. output() must not be called after this.
    outputs_.clear();
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_FALSE(player.expired()) << "the update in flight holds the player";
    EXPECT_FALSE(fake.expired());
    EXPECT_EQ(gate.waiting(), 1u);

    // The project (and with it the controller) goes first; the update resumes and touches neither.
    project_.reset();
    // A second of played sound would move the cursor if the update still wrote one, now that there
    // is no project to write to.
    fake.lock()->played = 44100;
    gate.open();
    // Both are gone once the update ends, so it was their last holder and nothing keeps them in a
    // cycle.
    EXPECT_TRUE(player.expired());
    EXPECT_TRUE(fake.expired());
}

TEST_F(Playback, AFailedStartLeavesTheControllerIdleAndAFailingStopStillStops) {
    tone(EditTrackType::music, 0, 3000, 1000);
    enum class Failure { InvalidOutput, StartRefused, NoOutput };
    // The three ways to fail: an output that is not valid, one whose start answers false, and a
    // factory that throws. All must leave the same idle state, or the busy guard would block every
    // later start.
    for (Failure failure : {Failure::InvalidOutput, Failure::StartRefused, Failure::NoOutput}) {
        SCOPED_TRACE(static_cast<int>(failure));
        nextValid_ = failure != Failure::InvalidOutput;
        nextStartAnswer_ = failure != Failure::StartRefused;
        outputFails_ = failure == Failure::NoOutput;
        notified_ = 0;
        controller().startPlayer().detach();
        EXPECT_EQ(notified_, 1) << "the project notifies after a failed start too";
        EXPECT_FALSE(controller().isPlaying());
        EXPECT_FALSE(controller().isBusy());
        EXPECT_FALSE(controller().clockRunning());
    }
    nextValid_ = nextStartAnswer_ = true;
    outputFails_ = false;
    startAt(0);
    ASSERT_TRUE(controller().isPlaying());
    // The output's stop fails, yet the controller must drop its player and its clock and notify
    // once, as after a stop that succeeds.
    output().stopFails = true;
    controller().stop(StopCursor::KeepCursor).detach();
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_FALSE(controller().clockRunning());
    EXPECT_EQ(notified_, 1);
}

// --- recording -------------------------------------------------------------------------------------------

TEST_F(Playback, ARecordingStopsPlaybackFirstIsTickedAndNotifiesWhileNoInputDeviceIsLeft) {
    tone(EditTrackType::music, 0, 10000, 1000);
    startAt(0);
    bool recorded = false;
    // Asked for during playback: the controller stops the player first, so the output is stopped
    // once before the recorder runs.
    record(recorded, "7");
    EXPECT_TRUE(recorded);
    EXPECT_EQ(output().stops, 1);
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_TRUE(controller().isRecording());
    EXPECT_FALSE(controller().recordStarting());
    EXPECT_TRUE(std::find(journal_.begin(), journal_.end(), "record 7") != journal_.end());

    notified_ = 0;
    EXPECT_TRUE(runUntil([&] { return recorder_->ticks >= 3; }, 5s)) << "the clock ticks the recording";
    EXPECT_EQ(notified_, 0);
    hasInputDevices_ = false;
    // No events run between the change of the flag and this reading, so every tick counted from
    // here on sees no input device. That allows the exact comparison below: one notification for
    // each tick.
    const int ticksBefore = recorder_->ticks;
    EXPECT_TRUE(runUntil([&] { return notified_ >= 3; }, 5s)) << "every tick says no input is left";
    EXPECT_EQ(notified_, recorder_->ticks - ticksBefore);

    controller().stop(StopCursor::KeepCursor).detach();
    // Stopping with KeepCursor also tells the recorder to leave the cursor alone.
    EXPECT_FALSE(recorder_->following);
    EXPECT_FALSE(controller().isRecording());
    EXPECT_EQ(journal_.back(), "record stop");
}

TEST_F(Playback, ARecorderThatDoesNotStartAnswersFalse) {
    recorderStarts_ = false;
    bool recorded = true;
    record(recorded, "7");
    EXPECT_FALSE(recorded);
    EXPECT_FALSE(controller().isRecording());
    EXPECT_FALSE(controller().clockRunning());
    EXPECT_FALSE(controller().recordStarting());
    // The counter is not reset in this test, so this is the only notification since the project
    // was made. A recording that is refused still tells the project's listeners.
    EXPECT_EQ(notified_, 1);
}

}  // namespace
