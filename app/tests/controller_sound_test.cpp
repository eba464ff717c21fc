// Playback as the user hears it: the real host services in-process with their PulseAudio player, on a
// private sound server of the test's own (a null sink, whose monitor the test records with the server's word
// on what the sink played when, so no other test's sound mixes in and no loaded machine's delays count as
// sound), the GUI thread's Qt loop carrying the clock, and music slices made with the ffmpeg command line. A
// 3 s tone plays through: the cursor follows the real rate, playback stops about 100 ms after the cursor
// reached the end, and the whole tone reaches the sink; short projects and the last 100 ms of one are heard
// whole too; muted, the sink stays silent; the cursor is never ahead of what the sink plays and trails it by
// at most 60 ms beside what the machine held up (clicks every 500 ms); a server that goes away while playing
// stops playback with a report, and the next Play after it is back plays. Skipped where no sound server can
// be started. The measure of a heard tone is checked on its own against a whole tone met at every phase.
#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clients_tools.h"
#include "controller/playback_controller.h"
#include "controller_sound_monitor.h"
#include "controller_test_support.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_project.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_track.h"
#include "embedder/engine.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/embeded_plugin.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "services/sound_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace {

using namespace playtest;
using embedder::Task;
using soundtest::Clock;
using soundtest::SinkMonitor;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// The test's own sound server; this process (the host's player included) reaches it through PULSE_SERVER,
// set before the first connection. A listener of the sink's monitor asking for 20 ms blocks runs beside it
// all along (started again with the server): without a client asking for little, the null sink renders
// seconds ahead while nothing plays, and a playback that starts then is heard only once that has passed,
// which a sound card's short buffer never does.
class SoundServerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<host_test::PrivateSoundServer>();
        if (!startServer()) {
            server_.reset();
            return;
        }
        setenv("PULSE_SERVER", server_->address().c_str(), 1);
    }
    void TearDown() override {
        listener_.reset();
        server_.reset();
    }
    static host_test::PrivateSoundServer* server() { return server_.get(); }
    static bool startServer() {
        if (!server_->start()) return false;
        host_test::ChildProcess::Options quiet;
        quiet.quiet = true;
        listener_ = std::make_unique<host_test::ChildProcess>(
            std::vector<std::string>{"parec", "--server=" + server_->address(), "-d", "null.monitor", "--raw",
                                     "--latency-msec=20", "/dev/null"},
            quiet);
        return true;
    }
    static void killServer() {
        listener_.reset();
        server_->kill();
    }

  private:
    static inline std::unique_ptr<host_test::PrivateSoundServer> server_;
    static inline std::unique_ptr<host_test::ChildProcess> listener_;
};

[[maybe_unused]] const auto* const g_sound = ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment);

// Runs a coroutine on the GUI thread's loop to its end; none when it did not end in time.
template <typename T>
std::optional<T> await(Task<T> (*start)(std::string), std::string argument) {
    std::optional<T> result;
    const auto body = [&]() -> Task<void> { result = co_await start(std::move(argument)); };
    Task<void> running = body();
    runUntil([&] { return result.has_value(); }, 30s);
    return result;
}

Task<std::optional<MediaInfo>> probe(std::string path) {
    co_return co_await EmbededPlugin::parseMediaInfo(std::move(path));
}

// The sink's monitor recorded from now on, once sound arrives (see controller_sound_monitor.h).
std::unique_ptr<SinkMonitor> listenToSink() {
    auto monitor = std::make_unique<SinkMonitor>(SoundServerEnvironment::server()->address(), "null.monitor");
    EXPECT_TRUE(runUntil([&] { return monitor->recording(); }, 10s)) << "the monitor records nothing";
    return monitor;
}

// Ends the recording once it holds all the sink played until the moment, by the server's word: a loaded
// machine delivers late, and the wait is for the sound, not for a time.
void finish(SinkMonitor& monitor, Clock::time_point moment) {
    EXPECT_TRUE(runUntil([&] { return monitor.heardUntil(moment); }, 10s))
        << "the sink's sound up to the stop did not arrive";
    monitor.stop();
}

// What the sink's monitor carried: the time (s) of 10 ms windows louder than the threshold, their
// frequency from the zero crossings of the left channel, and the loudest sample. A window counts the
// crossing from the frame before it too: 10 ms are whole periods of 1 kHz, so a crossing that falls between
// two windows falls there in every window, and leaving it out would hear a whole tone 5% low.
struct Heard {
    double loudSeconds = 0;
    double frequency = 0;
    int peak = 0;
};

Heard listen(const std::vector<std::int16_t>& samples) {
    Heard heard;
    constexpr std::size_t kWindow = 441;  // frames
    std::size_t loudFrames = 0, crossings = 0;
    const std::size_t frames = samples.size() / 2;
    for (std::size_t first = 0; first + kWindow <= frames; first += kWindow) {
        double energy = 0;
        std::size_t windowCrossings = 0;
        for (std::size_t i = first; i < first + kWindow; ++i) {
            const int left = samples[2 * i];
            energy += static_cast<double>(left) * left;
            heard.peak = std::max(heard.peak, std::abs(left));
            if (i > 0 && (samples[2 * (i - 1)] < 0) != (left < 0)) ++windowCrossings;
        }
        if (std::sqrt(energy / kWindow) > 500) {
            loudFrames += kWindow;
            crossings += windowCrossings;
        }
    }
    heard.loudSeconds = static_cast<double>(loudFrames) / 44100;
    heard.frequency = loudFrames > 0 ? static_cast<double>(crossings) / 2 / heard.loudSeconds : 0;
    return heard;
}

// The measure itself: a whole 1 kHz tone (made by ffmpeg, as the projects' tone) behind every lead of
// silence from none to a frame short of a window, so the windows meet the tone at every phase there is, is
// heard at 1 kHz for 3 s each time.
TEST(SoundMeasure, AWholeToneIsHeardAtItsFrequencyWhereverTheWindowsMeetIt) {
    host_test::TempDir dir;
    const std::string raw = (dir.path() / "tone.raw").string();
    ASSERT_TRUE(clients_test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=3",
                                      "-ac", "2", "-f", "s16le", raw}))
        << "the ffmpeg command line could not make the tone";
    std::ifstream file(raw, std::ios::binary);
    std::vector<std::int16_t> tone(std::filesystem::file_size(raw) / 2);
    file.read(reinterpret_cast<char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    ASSERT_EQ(tone.size(), 2u * 3 * 44100);
    for (std::size_t lead = 0; lead < 441; ++lead) {
        std::vector<std::int16_t> samples(2 * lead, 0);
        samples.insert(samples.end(), tone.begin(), tone.end());
        samples.resize(samples.size() + 2 * 441, 0);
        const Heard heard = listen(samples);
        EXPECT_NEAR(heard.frequency, 1000, 5) << "behind " << lead << " frames of silence";
        EXPECT_NEAR(heard.loudSeconds, 3, 0.011) << "behind " << lead << " frames of silence";
    }
}

class Sound : public modeltest::MediaCoreTest {
  protected:
    static void SetUpTestSuite() {
        tone_ = (folder().path() / "tone.wav").string();
        clicks_ = (folder().path() / "clicks.wav").string();
        toneMade_ = clients_test::ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=3", "-ac", "2", tone_});
        // A 5 ms burst of 1 kHz every 500 ms from 250 ms on, silence between. None at 0: the null sink's
        // monitor misses the first few ms of any stream (the sink renders ahead and rewinds for it).
        clicksMade_ = clients_test::ffmpeg(
            {"-f", "lavfi", "-i",
             "aevalsrc=if(lt(mod(t+0.25\\,0.5)\\,0.005)\\,0.5*sin(2*PI*1000*t)\\,0):s=44100:d=5", "-ac", "2",
             clicks_});
    }

    void SetUp() override {
        MediaCoreTest::SetUp();
        if (IsSkipped()) return;
        if (!SoundServerEnvironment::server()) GTEST_SKIP() << "no PulseAudio server could be started here";
        if (!toneMade_) GTEST_SKIP() << "the ffmpeg command line could not make the tone";
        host_ = std::make_unique<QtHost>();
        makeProject(tone_, 3000);
    }

    // A new project whose only slice is music of the file at 0, `length` ms long.
    void makeProject(const std::string& path, std::int64_t length) {
        slice_.reset();
        project_.reset();
        PlaybackOptions options;
        options.reportFailure = [this](PlaybackFailure failure) { reported_.push_back(failure); };
        project_ = std::make_unique<EditProject>(playbackControllerFactory(options));
        const std::optional<std::optional<MediaInfo>> info = await(&probe, path);
        ASSERT_TRUE(info && *info) << "the host did not probe " << path;
        slice_ = std::make_shared<EditMusicSlice>(length, QString::fromStdString(path), 0);
        slice_->setMediaInfo(**info);
        ChangeStack::instance().add(std::make_unique<AddSliceChange>(
            *project_, project_->getTypeTracks(EditTrackType::music).front(), slice_));
        ASSERT_EQ(project_->duration(), length);
    }
    PlaybackController& controller() {
        return static_cast<PlaybackController&>(*project_->previewController());
    }
    void TearDown() override {
        project_.reset();
        slice_.reset();
        runFor(200ms);  // the host's answers to the last calls arrive
        host_.reset();
        MediaCoreTest::TearDown();
    }

    // Plays the project from the cursor while the sink's monitor is recorded; the cursor's course.
    struct Run {
        std::vector<std::pair<double, std::int64_t>> cursor;  // (s since the start, cursor) at every change
        double reachedEnd = -1;                               // s since the start
        double stopped = -1;
        std::vector<std::int16_t> monitor;
        std::vector<std::pair<std::size_t, std::size_t>> holes;
    };
    Run play() {
        Run run;
        const std::int64_t end = project_->duration();
        const std::unique_ptr<SinkMonitor> monitor = listenToSink();
        const Clock::time_point start = Clock::now();
        const auto since = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        const auto connection =
            QObject::connect(&project_->trackNotifier(), &TrackUpdateNotifier::changed, [&] {
                run.cursor.emplace_back(since(), project_->previewPts());
                if (project_->previewPts() == end && run.reachedEnd < 0) run.reachedEnd = since();
            });
        controller().startPlayer().detach();
        EXPECT_TRUE(runUntil([&] { return controller().isPlaying(); }, 10s)) << "playback did not start";
        EXPECT_TRUE(runUntil([&] { return !controller().isPlaying(); }, 10s)) << "playback did not stop";
        run.stopped = since();
        QObject::disconnect(connection);
        finish(*monitor, Clock::now() + 150ms);
        run.monitor = monitor->samples();
        run.holes = monitor->holes();
        return run;
    }

    static host_test::TempDir& folder() {
        static host_test::TempDir dir;
        return dir;
    }

    static inline std::string tone_;
    static inline std::string clicks_;
    static inline bool toneMade_ = false;
    static inline bool clicksMade_ = false;
    std::unique_ptr<QtHost> host_;
    std::unique_ptr<EditProject> project_;
    std::shared_ptr<EditMusicSlice> slice_;
    std::vector<PlaybackFailure> reported_;
};

TEST_F(Sound, AToneProjectPlaysAtTheRealRateStopsAfterItsEndAndReachesTheSink) {
    const Run run = play();

    // The cursor's course while it ran, its slope over the wall clock by least squares. The first change is
    // left out: it comes when the sink begins to play the stream, whenever that is.
    std::vector<std::pair<double, std::int64_t>> running;
    for (std::size_t i = 1; i < run.cursor.size(); ++i)
        if (run.cursor[i].second > 0 && run.cursor[i].second < 3000) running.push_back(run.cursor[i]);
    ASSERT_GE(running.size(), 6u) << "the cursor hardly moved";
    double meanT = 0, meanC = 0;
    for (const auto& [t, c] : running) {
        meanT += t / running.size();
        meanC += static_cast<double>(c) / running.size();
    }
    double covariance = 0, variance = 0;
    for (const auto& [t, c] : running) {
        covariance += (t - meanT) * (static_cast<double>(c) - meanC);
        variance += (t - meanT) * (t - meanT);
    }
    const double msPerSecond = covariance / variance;
    EXPECT_NEAR(msPerSecond, 1000, 100) << "the cursor ran at " << msPerSecond << " ms per second";
    for (std::size_t i = 1; i < run.cursor.size(); ++i)
        EXPECT_GE(run.cursor[i].second, run.cursor[i - 1].second) << "the cursor went back";

    ASSERT_GE(run.reachedEnd, 0) << "the cursor never showed the end";
    EXPECT_GE(run.stopped - run.reachedEnd, 0.09);
    EXPECT_LE(run.stopped - run.reachedEnd, 0.35);
    EXPECT_EQ(project_->previewPts(), 3000);

    const Heard heard = listen(run.monitor);
    RecordProperty("heard_hz", static_cast<int>(std::lround(heard.frequency)));
    std::size_t holeFrames = 0;
    for (const auto& [first, end] : run.holes)
        holeFrames += end - first;
    RecordProperty("holes", static_cast<int>(run.holes.size()));
    RecordProperty("hole_frames", static_cast<int>(holeFrames));
    EXPECT_NEAR(heard.frequency, 1000, 30) << run.holes.size() << " holes in the recording";
    // The cursor follows what is heard, so the end comes once the last of the tone was heard: the stop
    // drops no part of it.
    RecordProperty("heard_ms", static_cast<int>(std::lround(heard.loudSeconds * 1000)));
    EXPECT_GE(heard.loudSeconds, 2.9);
    EXPECT_LE(heard.loudSeconds, 3.1);
    EXPECT_TRUE(reported_.empty());
}

// Short projects, and the end of a long one, are heard whole; playback stops by itself with the time at the
// project's end.
TEST_F(Sound, AShortProjectOrTheEndOfOneIsHeardWholeAndStopsByItself) {
    const struct {
        std::int64_t length;
        std::int64_t from;
        double heardAtLeast;  // seconds of tone
        double heardAtMost;
    } cases[] = {{400, 0, 0.35, 0.45}, {3000, 2900, 0.08, 0.13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " ms from " + std::to_string(c.from));
        makeProject(tone_, c.length);
        project_->setPreviewPts(c.from);
        const Run run = play();
        ASSERT_GE(run.reachedEnd, 0) << "the cursor never showed the end";
        // By itself, shortly after the end was heard.
        EXPECT_GE(run.stopped - run.reachedEnd, 0.09);
        EXPECT_LE(run.stopped - run.reachedEnd, 0.35);
        EXPECT_EQ(project_->previewPts(), c.length);
        const Heard heard = listen(run.monitor);
        RecordProperty("heard_ms_" + std::to_string(c.length) + "_from_" + std::to_string(c.from),
                       static_cast<int>(std::lround(heard.loudSeconds * 1000)));
        RecordProperty("stop_after_end_ms_" + std::to_string(c.length) + "_from_" + std::to_string(c.from),
                       static_cast<int>(std::lround((run.stopped - run.reachedEnd) * 1000)));
        EXPECT_GE(heard.loudSeconds, c.heardAtLeast);
        EXPECT_LE(heard.loudSeconds, c.heardAtMost);
    }
}

// The cursor against the sound the sink plays: clicks every 500 ms of a 5 s project (at 250, 750, ... ms),
// found in the monitor's recording, and the server's word on which monitor frame the sink played when. At
// every cursor change, the heard position is the last click's project time plus the frames played since it.
// The cursor is never ahead of it (it shows only what the server reported as played), and trails it by at
// most 60 ms at a change: the snap to the frame before, the server's 10 ms timing, the road through the host.
// On a loaded machine the server answers late or the GUI thread waits its turn, and the cursor waits with
// them: the time either of them stood still just before a change is allowed on top, as it measures the
// machine, not the program.
TEST_F(Sound, TheCursorStaysOnWhatTheSinkCarries) {
    if (!clicksMade_) GTEST_SKIP() << "the ffmpeg command line could not make the clicks";
    makeProject(clicks_, 5000);
    const std::unique_ptr<SinkMonitor> monitor = listenToSink();

    // The road of the clock's questions, probed every 5 ms: the GUI thread asks the host (the platform
    // thread) something that costs nothing, and notes when it asked and when the answer came back.
    struct Probe {
        Clock::time_point asked;
        std::optional<Clock::time_point> answered;
    };
    std::vector<Probe> probes;
    QTimer prober;
    prober.setTimerType(Qt::PreciseTimer);
    prober.setInterval(5ms);
    QObject::connect(&prober, &QTimer::timeout, [&] {
        probes.push_back({Clock::now(), std::nullopt});
        [](std::vector<Probe>& all, std::size_t index) -> Task<void> {
            co_await EmbededPlatform::instance().audioRecorderGetProgress(0);
            all[index].answered = Clock::now();
        }(probes, probes.size() - 1)
                                                              .detach();
    });
    prober.start();
    std::vector<std::pair<Clock::time_point, std::int64_t>> cursor;  // at every change
    const auto connection = QObject::connect(&project_->trackNotifier(), &TrackUpdateNotifier::changed, [&] {
        cursor.emplace_back(Clock::now(), project_->previewPts());
    });
    controller().startPlayer().detach();
    EXPECT_TRUE(runUntil([&] { return controller().isPlaying(); }, 10s)) << "playback did not start";
    EXPECT_TRUE(runUntil([&] { return !controller().isPlaying(); }, 15s)) << "playback did not stop";
    QObject::disconnect(connection);
    prober.stop();
    finish(*monitor, Clock::now() + 150ms);
    ASSERT_TRUE(runUntil(
        [&] { return std::all_of(probes.begin(), probes.end(), [](const Probe& p) { return p.answered; }); },
        10s));

    // The clicks' onsets, in monitor frames: the first loud sample after at least 400 ms of quiet.
    const std::vector<std::int16_t> samples = monitor->samples();
    std::vector<double> clicks;
    std::int64_t quietSince = -44100;
    for (std::int64_t frame = 0; frame * 2 < static_cast<std::int64_t>(samples.size()); ++frame) {
        if (std::abs(static_cast<int>(samples[static_cast<std::size_t>(frame * 2)])) < 2000) continue;
        if (frame - quietSince >= 400 * 44100 / 1000) clicks.push_back(static_cast<double>(frame));
        quietSince = frame;
    }
    ASSERT_EQ(clicks.size(), 10u) << "one click per 500 ms of the 5 s";

    // What the machine held up in the 100 ms before a moment, beyond the probes' own pace: the server's word
    // standing still (asked every 10 ms), the GUI thread not asking (every 5 ms), a call to the host and back
    // (twice: a tick asks two questions before it moves the cursor).
    const auto heldUp = [&](Clock::time_point moment) {
        Clock::duration word{};
        for (auto at = moment - 100ms; at <= moment; at += 1ms)
            word = std::max(word, monitor->wordAgeAt(at).value_or(Clock::duration{}));
        Clock::duration pace{};
        Clock::duration roundTrip{};
        for (std::size_t i = 1; i < probes.size(); ++i) {
            if (probes[i].asked <= moment - 100ms || probes[i - 1].asked >= moment) continue;
            pace = std::max(pace, probes[i].asked - probes[i - 1].asked);
            roundTrip = std::max(roundTrip, std::min(*probes[i].answered, moment) - probes[i].asked);
        }
        const auto beyond = [](Clock::duration span, auto own) {
            return std::max(0.0, std::chrono::duration<double, std::milli>(span - own).count());
        };
        return beyond(word, 20ms) + beyond(pace, 10ms) + 2 * beyond(roundTrip, 5ms);
    };

    int compared = 0;
    int late = 0;               // changes that trailed beyond what they were allowed
    double mostAhead = -1e9;    // cursor less heard position, ms
    double worstExcess = -1e9;  // how far a change trailed beyond what it was allowed, ms
    double worstTrail = 0;
    double closest = -1e9;
    std::string worstAt;
    // A monitor frame as project time, by the last click at or before it.
    const auto projectTime = [&](double frame) {
        std::size_t k = 0;
        while (k + 1 < clicks.size() && clicks[k + 1] <= frame)
            ++k;
        return 250 + 500.0 * static_cast<double>(k) + (frame - clicks[k]) / 44.1;
    };
    for (const auto& [moment, at] : cursor) {
        const std::optional<double> frame = monitor->frameHeardAt(moment);
        const std::optional<double> atMost = monitor->frameHeardBy(moment);
        if (!frame || !atMost || *frame < clicks.front() || at >= 5000) continue;
        // Ahead: against the most the sink can have played by then (between two of the server's words a
        // loaded sink may have caught up at once); behind: against the words around the moment.
        mostAhead = std::max(mostAhead, static_cast<double>(at) - projectTime(*atMost));
        const double offset = static_cast<double>(at) - projectTime(*frame);
        worstTrail = std::min(worstTrail, offset);
        closest = std::max(closest, offset);
        const double machine = heldUp(moment);
        if (-offset > 60 + machine) ++late;
        if (-offset - 60 - machine > worstExcess) {
            worstExcess = -offset - 60 - machine;
            worstAt = std::to_string(static_cast<int>(std::lround(-offset))) + " ms behind, " +
                      std::to_string(static_cast<int>(std::lround(machine))) +
                      " ms of it the machine's, at " + std::to_string(at) + " ms";
        }
        ++compared;
    }
    EXPECT_LE(mostAhead, 2) << "the cursor ran ahead of the sink";
    EXPECT_GE(closest, -15) << "the cursor never came closer than " << -closest << " ms to the sound";
    EXPECT_LE(late * 20, compared) << late << " of " << compared
                                   << " changes trailed the sink too far; the furthest " << worstAt;
    // The cursor moves on with the sound: an idle machine shows each of the 142 frames the clicks span, one
    // change each; a loaded one loses some of the GUI thread's ticks and shows two frames at a time there.
    EXPECT_GE(compared, 70) << "the cursor hardly moved";
    RecordProperty("changes", compared);
    RecordProperty("worst_offset_ms", static_cast<int>(std::lround(worstTrail)));
    RecordProperty("most_ahead_ms", static_cast<int>(std::lround(mostAhead)));
    RecordProperty("late_changes", late);
    RecordProperty("closest_ms", static_cast<int>(std::lround(closest)));
}

TEST_F(Sound, AMutedSliceLeavesTheSinkSilent) {
    slice_->setMute(true);
    const Run run = play();
    ASSERT_GE(run.reachedEnd, 0) << "playback ran on to its end all the same";
    ASSERT_GT(run.monitor.size(), 44100u) << "the monitor was recorded";
    const Heard heard = listen(run.monitor);
    EXPECT_EQ(heard.loudSeconds, 0);
    EXPECT_LE(heard.peak, 2);
}

// The voice recording's road through the controller: the model's recorder on the host's, the clock growing
// the slice with the cursor at its end, the stop giving the slice its recorded file.
Task<bool> record(PlaybackController& controller, std::shared_ptr<EditRecordSlice> slice, bool& answered) {
    const bool started = co_await controller.startRecord("default", std::move(slice));
    answered = true;
    co_return started;
}

TEST_F(Sound, ARecordingGrowsItsSliceWithTheCursorAtItsEndUntilTheStop) {
    ASSERT_TRUE(host_test::pactl(
        {"--server=" + SoundServerEnvironment::server()->address(), "set-default-source", "private_mic"}));
    // As the edit toolbar starts a recording: a 1 ms slice at the cursor.
    auto slice = std::make_shared<EditRecordSlice>(
        1, QString::fromStdString((folder().path() / "voice.wav").string()), 1000);
    slice->setRecording(true);
    ChangeStack::instance().add(std::make_unique<AddSliceChange>(
        *project_, project_->getTypeTracks(EditTrackType::audio).front(), slice));
    project_->setPreviewPts(1000);
    PlaybackController& controller = this->controller();
    bool answered = false;
    Task<bool> started = record(controller, slice, answered);
    ASSERT_TRUE(runUntil([&] { return answered; }, 10s));
    ASSERT_TRUE(controller.isRecording()) << "the recording did not start";
    EXPECT_TRUE(controller.clockRunning());
    EXPECT_TRUE(ChangeStack::instance().isDisabled());

    EXPECT_TRUE(runUntil([&] { return slice->duration() >= 400; }, 10s))
        << "the slice grows with the recording";
    EXPECT_EQ(project_->previewPts(), slice->end()) << "the cursor follows the recording's end";

    controller.stop(StopCursor::TakePlayedPosition).detach();
    ASSERT_TRUE(runUntil([&] { return !controller.isRecording(); }, 10s));
    EXPECT_FALSE(controller.clockRunning());
    EXPECT_FALSE(ChangeStack::instance().isDisabled());
    ASSERT_TRUE(runUntil([&] { return slice->mediaInfo().has_value(); }, 10s))
        << "the recorded file is probed";
    EXPECT_FALSE(slice->recording());
    // The slice is its file, to the sample (91 us), and the cursor stays at its end.
    EXPECT_NEAR(static_cast<double>(slice->mediaInfo()->duration()), slice->duration() * 1000.0, 91);
    EXPECT_EQ(project_->previewPts(), slice->end());
}

// The server goes away while playing (killed, as in a crash): playback stops by itself and the loss is
// reported; Play while it is gone reports that nothing can play; once it is back, Play plays again.
TEST_F(Sound, AServerLostWhilePlayingStopsPlaybackWithAReportAndPlayWorksOnceItIsBack) {
    controller().startPlayer().detach();
    ASSERT_TRUE(runUntil([&] { return controller().isPlaying() && project_->previewPts() > 0; }, 10s));

    SoundServerEnvironment::killServer();
    EXPECT_TRUE(runUntil([&] { return !controller().isPlaying(); }, 5s)) << "playback went on without sound";
    EXPECT_TRUE(runUntil([&] { return !reported_.empty(); }, 5s));
    EXPECT_EQ(reported_, std::vector<PlaybackFailure>{PlaybackFailure::SoundOutputLost});
    EXPECT_LT(project_->previewPts(), 3000);

    reported_.clear();
    controller().startPlayer().detach();
    EXPECT_TRUE(runUntil([&] { return !reported_.empty(); }, 10s)) << "Play did nothing visible";
    EXPECT_EQ(reported_, std::vector<PlaybackFailure>{PlaybackFailure::NoSoundOutput});
    EXPECT_FALSE(controller().isPlaying());
    EXPECT_FALSE(controller().isBusy());

    ASSERT_TRUE(SoundServerEnvironment::startServer());
    reported_.clear();
    const std::int64_t before = project_->previewPts();
    controller().startPlayer().detach();
    EXPECT_TRUE(runUntil([&] { return controller().isPlaying() && project_->previewPts() > before; }, 10s))
        << "the next Play after the server came back";
    EXPECT_TRUE(reported_.empty());
    controller().stop(StopCursor::TakePlayedPosition).detach();
    EXPECT_TRUE(runUntil([&] { return !controller().isPlaying(); }, 5s));
}

}  // namespace
