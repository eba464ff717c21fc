// The waveform queue on a fake clock with readings the test drives (cap, delay, switch, failed paths,
// starvation, provisional data, notices), the state managers, and the real backend on the host's services
// with media made by the ffmpeg program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clients_qt_host_support.h"
#include "support/temp_dir.h"
#include "track_painter_support.h"
#include "track_wave_support.h"
#include "ui/widget/track/painter/host_waveform_backend.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"
#include "ui/widget/track/painter/waveform_state_manager.h"

namespace cutloom {
namespace {

using namespace std::chrono_literals;
using paintertest::FakeWaveformBackend;

// Drives the waveform queue from media list to finished samples: loadWaveforms() picks a path, a
// 200 ms timer starts its reading, and the reading's header, values and end events fill the data
// and notify listeners. The first tests play the backend by hand on the fake clock, so each step
// happens only when a test calls advance() or an event. The last two run a real backend inside the
// host's event loop and wait in real time. This registration runs during static initialization,
// before any test, and googletest takes ownership of the environment, which supplies the
// QGuiApplication.
[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new paintertest::GuiEnvironment);

// The default of 10'000'000 µs is 10 s, which makes 250 provisional values at 40 ms each. Every
// path in one list gets the same duration.
std::vector<std::pair<QString, SliceMedia>> media(std::initializer_list<const char*> paths,
                                                  std::int64_t durationUs = 10'000'000) {
    std::vector<std::pair<QString, SliceMedia>> list;
    for (const char* path : paths)
        list.emplace_back(QString::fromUtf8(path), SliceMedia{durationUs, 0, 0});
    return list;
}

// Lists readings in the order they started, ended ones included, because the fake backend never
// removes an entry from started.
std::vector<QString> startedPaths(const FakeWaveformBackend& backend) {
    std::vector<QString> paths;
    for (const auto& reading : backend.started)
        paths.push_back(reading.path);
    return paths;
}

// A listener as a slice's state manager is one: waits for a path, counts what it hears.
class CountingListener : public WaveformExtractListener {
  public:
    explicit CountingListener(QString path) : path_(std::move(path)) {}
    QString audioPath() const override { return path_; }
    bool isDisposed() const override { return disposed; }
    // Only counts; the tests compare the count before and after an event to see whether that event
    // was announced.
    void onWaveformChanged() override { ++notices; }
    int notices = 0;
    bool disposed = false;

  private:
    QString path_;
};

class WaveformQueueTest : public ::testing::Test {
  protected:
    WaveformQueueTest() {
        auto owned = std::make_unique<FakeWaveformBackend>();
        // The raw pointer is taken before the move because the queue owns the backend from then
        // on. It stays usable only while queue_ lives.
        backend_ = owned.get();
        queue_ = std::make_unique<WaveformExtractionSingleton>(std::move(owned));
    }
    // Runs the reading to its end with `values` values of 0.5.
    void complete(std::size_t index, std::int64_t values) {
        // A reference into backend_->started, which another extract() may reallocate. The events
        // therefore go out in one run, with finished() last, since ending a reading lets the queue
        // move on to its next path.
        const auto& reading = backend_->started.at(index);
        FakeWaveformBackend::header(reading, values);
        reading.events.values(std::vector<double>(static_cast<std::size_t>(values), 0.5));
        reading.events.finished(std::nullopt);
    }
    // Ends without an error message but with no values. The queue has to treat that as a failed
    // path too, not as a complete waveform of length zero.
    void failEmpty(std::size_t index) {
        const auto& reading = backend_->started.at(index);
        FakeWaveformBackend::header(reading, 0);
        reading.events.finished(std::nullopt);
    }

    FakeWaveformBackend* backend_;
    std::unique_ptr<WaveformExtractionSingleton> queue_;
};

TEST_F(WaveformQueueTest, EachRunPicksOnePathThatStartsTwoHundredMillisecondsLater) {
    testing::internal::CaptureStdout();
    queue_->loadWaveforms(true, media({"/m/a.mp4", "/m/b.mp4"}));
    // Stops 1 ms short of the delay. advance() also runs timers due exactly at its target time, so
    // the further 1 ms reaches 200 ms and starts the reading.
    backend_->advance(199ms);
    EXPECT_TRUE(backend_->started.empty()) << "not before 200 ms";
    backend_->advance(1ms);
    ASSERT_EQ(startedPaths(*backend_), std::vector<QString>{"/m/a.mp4"});
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console,
              "WaveformState processQueue audioPath: /m/a.mp4\n"
              "WaveformState extractWaveformData audioPath: /m/a.mp4\n"
              "WaveformState tempCache: /m/a.mp4\n");
    // The end of one extraction runs the queue again: b follows a.
    complete(0, 250);
    // Reading a ended with the clock at 200 ms, so b's own delay is over at 400 ms. No second
    // loadWaveforms() call is needed.
    backend_->advance(200ms);
    EXPECT_EQ(startedPaths(*backend_), (std::vector<QString>{"/m/a.mp4", "/m/b.mp4"}));
}

TEST_F(WaveformQueueTest, AtMostFourReadingsRunAtOnce) {
    const auto wanted = media({"/m/1", "/m/2", "/m/3", "/m/4", "/m/5", "/m/6"});
    testing::internal::CaptureStdout();
    for (int layout = 0; layout < 6; ++layout)
        queue_->loadWaveforms(true, wanted);
    // The clock stood still during the six calls, so four picks are waiting with the same due time
    // and the fake runs them in the order they were scheduled. Calls five and six found no free
    // slot.
    backend_->advance(200ms);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(backend_->started.size(), 4u);
    EXPECT_NE(console.find("WaveformState processQueue showWaveform: true\n"), std::string::npos)
        << "a full queue says so";
    // Ends /m/2 while the other three readings go on, so exactly one slot becomes free. The next
    // path is /m/5, the first in the list not yet picked.
    complete(1, 10);
    backend_->advance(200ms);
    ASSERT_EQ(backend_->started.size(), 5u) << "a free slot takes the next path";
    EXPECT_EQ(backend_->started.back().path, "/m/5");
}

TEST_F(WaveformQueueTest, NothingStartsWhileSwitchedOffAndSwitchingOnResumes) {
    testing::internal::CaptureStdout();
    queue_->loadWaveforms(false, media({"/m/a"}));
    backend_->advance(1s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WaveformState processQueue showWaveform: false\n");
    EXPECT_TRUE(backend_->started.empty());
    // No media is passed here: the queue has to remember the list it received while switched off.
    queue_->setShowwWaveform(true);
    backend_->advance(200ms);
    EXPECT_EQ(startedPaths(*backend_), std::vector<QString>{"/m/a"});
    // Switching off again lets running readings end but starts nothing new.
    queue_->setShowwWaveform(false);
    queue_->loadWaveforms(false, media({"/m/a", "/m/b"}));
    complete(0, 10);
    // The end of a runs the queue again while b is still wanted. A full second is five times the
    // start delay, so a wrongly scheduled b would show up.
    backend_->advance(1s);
    EXPECT_EQ(backend_->started.size(), 1u);
}

TEST_F(WaveformQueueTest, APathThatYieldedNothingIsTriedAgainOnlyOnceItsCachedWavAppears) {
    testing::internal::CaptureStdout();
    queue_->loadWaveforms(true, media({"/m/silent.mp4"}));
    backend_->advance(200ms);
    failEmpty(0);
    for (int layout = 0; layout < 10; ++layout) {
        queue_->loadWaveforms(true, media({"/m/silent.mp4"}));
        // Each round outlasts the 200 ms delay, so a retry scheduled by any of the ten loads would
        // have started and been counted.
        backend_->advance(300ms);
    }
    EXPECT_EQ(backend_->started.size(), 1u) << "no retry loop";
    EXPECT_FALSE(queue_->hasComplete("/m/silent.mp4"));
    // The cache file appears (its conversion finished): one more try, and no more after it fails too.
    backend_->stamps["/m/silent.mp4"] = WaveformBackend::FileStamp{1000, QDateTime::fromSecsSinceEpoch(1)};
    // The path failed when it had no cached WAV stamp. The stamp now present differs from that,
    // which is what makes the path eligible again.
    queue_->loadWaveforms(true, media({"/m/silent.mp4"}));
    backend_->advance(200ms);
    ASSERT_EQ(backend_->started.size(), 2u);
    // Fails this time with a message instead of an empty reading. The stamp stays the same
    // afterwards, so the five loads below must not start a third reading.
    backend_->started[1].events.finished(QStringLiteral("非标准的 WAV 文件"));
    for (int layout = 0; layout < 5; ++layout) {
        queue_->loadWaveforms(true, media({"/m/silent.mp4"}));
        backend_->advance(300ms);
    }
    EXPECT_EQ(backend_->started.size(), 2u);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("WaveformState loadAudio err: 非标准的 WAV 文件\n"), std::string::npos);
}

TEST_F(WaveformQueueTest, FailedPathsNeverHoldTheSlotsLaterPathsNeed) {
    const auto wanted = media({"/m/f1", "/m/f2", "/m/f3", "/m/f4", "/m/good"});
    // Each run picks a single path, so four calls fill the four slots with f1 to f4 and leave the
    // good path waiting.
    for (int layout = 0; layout < 4; ++layout)
        queue_->loadWaveforms(true, wanted);
    backend_->advance(200ms);
    ASSERT_EQ(backend_->started.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        failEmpty(i);
    backend_->advance(200ms);
    ASSERT_EQ(backend_->started.size(), 5u);
    EXPECT_EQ(backend_->started.back().path, "/m/good");
    complete(4, 5);
    EXPECT_TRUE(queue_->hasComplete("/m/good"));
}

TEST_F(WaveformQueueTest, ProvisionalZerosFollowTheMediaThenTheFile) {
    struct Case {
        std::int64_t durationUs;
        std::size_t zeros;
    };
    // 10 s: 250 values; no duration: 30 s, 750 values; 1 ms rounds to 0.
    const std::vector<Case> cases = {{10'000'000, 250}, {0, 750}, {999, 750}, {1'000, 0}, {30'000, 1}};
    // One value covers 40 ms. 10'000'000 µs is 10'000 ms, or 250 values; 999 µs is 0 whole ms and
    // falls back to 30 s like a missing duration; 1'000 µs is 1 ms, 0.025 of a value, so 0; 30'000
    // µs is 30 ms, 0.75 of a value, rounded to 1.
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/m/d%1").arg(c.durationUs);
        queue_->loadWaveforms(true, {{path, SliceMedia{c.durationUs, 0, 0}}});
        backend_->advance(200ms);
        const auto data = queue_->waveform(path);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->samples.size(), c.zeros) << c.durationUs;
        EXPECT_FALSE(data->isComplete);
        // Frees the slot. With at most four readings at once, the fifth case would otherwise never
        // start.
        backend_->started.back().events.finished(QStringLiteral("stop"));
    }
    // A file that turns out longer than the media said resizes the provisional data when its header is read.
    queue_->loadWaveforms(true, media({"/m/long"}, 1'000'000));
    backend_->advance(200ms);
    // The media's 1 s gave 25 provisional values; the header announces 100, which at 40 ms each is
    // the 4000 ms checked below.
    FakeWaveformBackend::header(backend_->started.back(), 100);
    EXPECT_EQ(queue_->waveform("/m/long")->samples.size(), 100u);
    EXPECT_EQ(queue_->waveform("/m/long")->durationMs, 4000);
}

TEST_F(WaveformQueueTest, ListenersHearAtMostEveryHundredMillisecondsAndAtTheEnd) {
    CountingListener waiting("/m/a");
    CountingListener other("/m/b");
    CountingListener gone("/m/a");
    gone.disposed = true;
    queue_->addListener(&waiting);
    queue_->addListener(&waiting);  // once
    queue_->addListener(&other);
    queue_->addListener(&gone);
    queue_->loadWaveforms(true, media({"/m/a"}));
    backend_->advance(200ms);
    const auto& reading = backend_->started.at(0);
    // Cuts the 250 provisional values of the 10 s media down to 6, so the three batches of two
    // fill the data exactly and the whole vector can be compared.
    FakeWaveformBackend::header(reading, 6);
    reading.events.values({0.1, 0.2});
    EXPECT_EQ(waiting.notices, 0) << "the first batch within 100 ms of the start";
    backend_->advance(101ms);
    reading.events.values({0.3, 0.4});
    EXPECT_EQ(waiting.notices, 1);
    reading.events.values({0.5, 0.6});
    EXPECT_EQ(waiting.notices, 1) << "not again within 100 ms";
    // The values land in the provisional data as they come.
    EXPECT_EQ(queue_->waveform("/m/a")->samples, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
    testing::internal::CaptureStdout();
    // The clock has not moved since the last notice, so the notice at the end must bypass the 100
    // ms limit.
    reading.events.finished(std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WaveformState loadAudio: /m/a end\n");
    EXPECT_EQ(waiting.notices, 2) << "and once at the end";
    EXPECT_EQ(other.notices, 0);
    EXPECT_EQ(gone.notices, 0);
    EXPECT_TRUE(queue_->waveform("/m/a")->isComplete);
    // The listeners are locals and die before the fixture's queue_, which holds plain pointers to
    // them, so they have to be taken out here.
    queue_->removeListener(&waiting);
    queue_->removeListener(&other);
    queue_->removeListener(&gone);
}

TEST_F(WaveformQueueTest, StateManagerReachesFinishedAndReportsDisposal) {
    WaveformStateManager manager(*queue_);
    QSignalSpy changed(&manager, &WaveformStateManager::changed);
    // Reaches finished within the call, though no reading has started: this state says nothing
    // about whether the queue has the path's waveform.
    manager.loadAudio("/m/a");
    EXPECT_EQ(manager.state(), WaveformState::finished);
    EXPECT_EQ(manager.audioPath(), "/m/a");
    EXPECT_EQ(changed.count(), 2) << "loading, then finished";
    // The singleton's news for its path arrive as changed().
    queue_->loadWaveforms(true, media({"/m/a"}));
    backend_->advance(200ms);
    // Brings one notice, not two: the values arrive at the very time the reading starts, inside
    // the 100 ms limit, so only the end is announced.
    complete(0, 3);
    EXPECT_EQ(changed.count(), 3);

    testing::internal::CaptureStdout();
    manager.dispose();
    manager.loadAudio("/m/b");
    EXPECT_EQ(manager.state(), WaveformState::error);
    EXPECT_EQ(manager.errorMessage(), "WaveformStateManager has been disposed - cannot load audio");
    manager.setError(*manager.errorMessage());  // the same message: nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WaveformState error: WaveformStateManager has been disposed - cannot load audio\n");
    EXPECT_EQ(changed.count(), 3) << "a disposed manager notifies nobody";
}

TEST(WaveformStateManagerErrors, ClearErrorTurnsAnErrorStateIdle) {
    WaveformExtractionSingleton queue(std::make_unique<FakeWaveformBackend>());
    WaveformStateManager manager(queue);
    QSignalSpy changed(&manager, &WaveformStateManager::changed);
    testing::internal::CaptureStdout();
    manager.setError("boom");
    // Drops the captured text; the capture only keeps the error line out of the test's output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(manager.state(), WaveformState::error);
    manager.clearError();
    EXPECT_EQ(manager.state(), WaveformState::idle);
    EXPECT_FALSE(manager.errorMessage());
    manager.clearError();  // nothing to clear: no notice
    EXPECT_EQ(changed.count(), 2);
}

// The real backend: the host probes the WAV cache, a worker reads the file, values reach the GUI thread.
class HostWaveformTest : public ::testing::Test {
  protected:
    HostWaveformTest() {
        // Moves the base folder for user data into the temp folder before the backend is created,
        // so lookups through this variable stay apart from the user's own files.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir_.path() / "data").string()));
        queue_ = std::make_unique<WaveformExtractionSingleton>(std::make_unique<HostWaveformBackend>());
    }
    ~HostWaveformTest() override {
        // Destroys the queue and its backend while the variable is still set and the host still
        // runs.
        queue_.reset();
        qunsetenv("XDG_DATA_HOME");
    }
    // Suits only readings expected to succeed: a failed one leaves hasComplete() false, so the
    // wait runs its full 20 s before returning false.
    bool extract(const QString& path, std::int64_t durationUs) {
        queue_->loadWaveforms(true, {{path, SliceMedia{durationUs, 0, 0}}});
        return host_.runUntil([&] { return queue_->hasComplete(path); }, 20s);
    }

    // Members are destroyed in reverse order, so the host stops before the folder holding its
    // media goes away.
    host_test::TempDir dir_;
    clients_qt_test::QtHost host_{""};
    std::unique_ptr<WaveformExtractionSingleton> queue_;
};

TEST_F(HostWaveformTest, ATenSecondMonoFileGivesTwoHundredFiftyValues) {
    const QString path = QString::fromStdString(wavetest::makeAudio(dir_.path() / "tone.wav",
                                                                    "if(lt(t\\,5)\\,0.8*sin(2*PI*440*t)\\,0)",
                                                                    10, {"-ac", "1", "-c:a", "pcm_s16le"}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(extract(path, 10'000'000));
    const std::string console = testing::internal::GetCapturedStdout();
    const auto data = queue_->waveform(path);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->samples.size(), 250u);
    EXPECT_EQ(data->durationMs, 10'000);
    // Value 10 begins at 400 ms, inside the tone, and shows its amplitude of 0.8. Value 200 begins
    // at 8 s, past the 5 s mark where the expression turns silent.
    EXPECT_NEAR(data->samples[10], 0.8, 0.01);
    EXPECT_NEAR(data->samples[200], 0.0, 0.001);
    // No cached WAV yet: the host cannot probe one, so the media file itself is read.
    EXPECT_NE(console.find("WaveformState loadAudio: " + path.toStdString() + " loading\n"),
              std::string::npos);
    EXPECT_NE(console.find("WaveformState generateTrueWaveform: " + path.toStdString() + "\n"),
              std::string::npos);
    EXPECT_NE(console.find("WaveformState loadAudio: " + path.toStdString() + " end\n"), std::string::npos);
}

TEST_F(HostWaveformTest, AFileWithoutRiffStaysProvisionalWithTheWavError) {
    const QString path = QString::fromStdString((dir_.path() / "clip.mp3").string());
    wavetest::makeAudio(dir_.path() / "clip.mp3", "0.5*sin(2*PI*440*t)", 1, {"-ac", "1"});
    testing::internal::CaptureStdout();
    queue_->loadWaveforms(true, {{path, SliceMedia{1'000'000, 0, 0}}});
    // Waits for the provisional data rather than using extract(), because this path never becomes
    // complete.
    const bool ended = host_.runUntil([&] { return queue_->waveform(path) != nullptr; }, 10s);
    host_.runUntil([] { return false; }, 1s);  // the reading ends
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_NE(console.find("WaveformState loadAudio err: 非标准的 WAV 文件\n"), std::string::npos) << console;
    EXPECT_FALSE(queue_->hasComplete(path));
    // 1'000'000 µs is 1000 ms, and 1000 / 40 gives 25. The error came before any header could
    // resize the data.
    EXPECT_EQ(queue_->waveform(path)->samples.size(), 25u) << "provisional zeros stay";
}

}  // namespace
}  // namespace cutloom
