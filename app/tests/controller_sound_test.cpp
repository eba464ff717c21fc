// Playback as the user hears it: the real host services in-process with their PulseAudio player, on a
// private sound server of the test's own (a null sink, whose monitor parec records, so no other test's
// sound mixes in), the GUI thread's Qt loop carrying the clock, and a music slice of a 1 kHz tone made with
// the ffmpeg command line. A 3 s project plays through: the cursor follows the real rate, playback stops
// about 100 ms after the cursor reached the end, and the tone reaches the sink; muted, the sink stays
// silent. Skipped where no sound server can be started.
#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clients_tools.h"
#include "controller/playback_controller.h"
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
using Clock = std::chrono::steady_clock;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// The test's own sound server; this process (the host's player included) reaches it through PULSE_SERVER,
// set before the first connection.
class SoundServerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<host_test::PrivateSoundServer>();
        if (!server_->start()) {
            server_.reset();
            return;
        }
        setenv("PULSE_SERVER", server_->address().c_str(), 1);
    }
    void TearDown() override { server_.reset(); }
    static const host_test::PrivateSoundServer* server() { return server_.get(); }

  private:
    static inline std::unique_ptr<host_test::PrivateSoundServer> server_;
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

// Interleaved 16-bit stereo of a WAV file, read to its end whatever the data chunk's size says.
std::vector<std::int16_t> wavSamples(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t data = bytes.find("data", 12);
    std::vector<std::int16_t> samples;
    for (std::size_t at = data == std::string::npos ? bytes.size() : data + 8; at + 1 < bytes.size(); at += 2)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8)));
    return samples;
}

// What the sink's monitor carried: the time (s) of 10 ms windows louder than the threshold, their
// frequency from the zero crossings of the left channel, and the loudest sample.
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
            if (i > first && (samples[2 * (i - 1)] < 0) != (left < 0)) ++windowCrossings;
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

class Sound : public modeltest::MediaCoreTest {
  protected:
    static void SetUpTestSuite() {
        tone_ = (folder().path() / "tone.wav").string();
        toneMade_ = clients_test::ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=3", "-ac", "2", tone_});
    }

    void SetUp() override {
        MediaCoreTest::SetUp();
        if (IsSkipped()) return;
        if (!SoundServerEnvironment::server()) GTEST_SKIP() << "no PulseAudio server could be started here";
        if (!toneMade_) GTEST_SKIP() << "the ffmpeg command line could not make the tone";
        host_ = std::make_unique<QtHost>();
        project_ = std::make_unique<EditProject>(playbackControllerFactory());
        const std::optional<std::optional<MediaInfo>> info = await(&probe, tone_);
        ASSERT_TRUE(info && *info) << "the host did not probe the tone";
        slice_ = std::make_shared<EditMusicSlice>(3000, QString::fromStdString(tone_), 0);
        slice_->setMediaInfo(**info);
        ChangeStack::instance().add(std::make_unique<AddSliceChange>(
            *project_, project_->getTypeTracks(EditTrackType::music).front(), slice_));
        ASSERT_EQ(project_->duration(), 3000);
    }
    void TearDown() override {
        project_.reset();
        slice_.reset();
        runFor(200ms);  // the host's answers to the last calls arrive
        host_.reset();
        MediaCoreTest::TearDown();
    }

    // Plays the project from the start while the sink's monitor is recorded; the cursor's course.
    struct Run {
        std::vector<std::pair<double, std::int64_t>> cursor;  // (s since the start, cursor) at every change
        double reachedEnd = -1;                               // s since the start
        double stopped = -1;
        std::vector<std::int16_t> monitor;
    };
    Run play() {
        Run run;
        const std::string recording = (folder().path() / "monitor.wav").string();
        host_test::ChildProcess::Options quiet;
        quiet.quiet = true;
        host_test::ChildProcess parec(
            {"parec", "--server=" + SoundServerEnvironment::server()->address(), "-d", "null.monitor",
             "--file-format=wav", "--rate=44100", "--channels=2", "--format=s16le", recording},
            quiet);
        EXPECT_TRUE(parec.started());
        runFor(300ms);  // the recording stream is up
        const Clock::time_point start = Clock::now();
        const auto since = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        const auto connection =
            QObject::connect(&project_->trackNotifier(), &TrackUpdateNotifier::changed, [&] {
                run.cursor.emplace_back(since(), project_->previewPts());
                if (project_->previewPts() == 3000 && run.reachedEnd < 0) run.reachedEnd = since();
            });
        PlaybackController& controller = static_cast<PlaybackController&>(*project_->previewController());
        controller.startPlayer().detach();
        EXPECT_TRUE(runUntil([&] { return controller.isPlaying(); }, 10s)) << "playback did not start";
        EXPECT_TRUE(runUntil([&] { return !controller.isPlaying(); }, 10s)) << "playback did not stop";
        run.stopped = since();
        QObject::disconnect(connection);
        runFor(300ms);
        parec.stop();
        run.monitor = wavSamples(recording);
        return run;
    }

    static host_test::TempDir& folder() {
        static host_test::TempDir dir;
        return dir;
    }

    static inline std::string tone_;
    static inline bool toneMade_ = false;
    std::unique_ptr<QtHost> host_;
    std::unique_ptr<EditProject> project_;
    std::shared_ptr<EditMusicSlice> slice_;
};

TEST_F(Sound, AToneProjectPlaysAtTheRealRateStopsAfterItsEndAndReachesTheSink) {
    const Run run = play();

    // The cursor's course while it ran, its slope over the wall clock by least squares. The first change is
    // left out: the start hands the host's four buffers (0.46 s) to the server at once, and the count then
    // rests until the server asks for more; after that it grows with what the sink takes, in steps of a
    // few buffers.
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
    EXPECT_NEAR(heard.frequency, 1000, 30);
    // All three seconds were handed on before the stop, but the played count leads what the sink has taken
    // by the host's four buffers and the server's own: what was still queued there when the player stopped
    // (about half a second here) is not heard.
    EXPECT_GE(heard.loudSeconds, 2.2);
    EXPECT_LE(heard.loudSeconds, 3.1);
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
    PlaybackController& controller = static_cast<PlaybackController&>(*project_->previewController());
    bool answered = false;
    Task<bool> started = record(controller, slice, answered);
    ASSERT_TRUE(runUntil([&] { return answered; }, 10s));
    ASSERT_TRUE(controller.isRecording()) << "the recording did not start";
    EXPECT_TRUE(controller.clockRunning());
    EXPECT_TRUE(ChangeStack::instance().isDisabled());

    runFor(800ms);
    EXPECT_GE(slice->duration(), 400);
    EXPECT_EQ(project_->previewPts(), slice->end()) << "the cursor follows the recording's end";

    controller.stop(StopCursor::TakePlayedPosition).detach();
    ASSERT_TRUE(runUntil([&] { return !controller.isRecording(); }, 10s));
    EXPECT_FALSE(controller.clockRunning());
    EXPECT_FALSE(ChangeStack::instance().isDisabled());
    ASSERT_TRUE(runUntil([&] { return slice->mediaInfo().has_value(); }, 10s))
        << "the recorded file is probed";
    EXPECT_FALSE(slice->recording());
    // The slice keeps the length of the last tick before the stop (the host's count is the wall clock since
    // the recording began); the file holds at least that much.
    EXPECT_GE(slice->mediaInfo()->duration() / 1000 + 40, slice->duration());
}

}  // namespace
