// The player, recorder and device clients against the real host services in-process, on the test run's
// sound server (scripts/test.sh starts PulseAudio with a null sink; without a server the tests skip): the
// device events reaching the GUI thread's handler and the enumerator, a player fed like the playback clock
// feeds it, and a voice recording into a WAV file that ffprobe reads.
#include <gtest/gtest.h>

#include <chrono>

#include "clients_test_support.h"
#include "clients_tools.h"
#include "embedder/value.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/audio_device_list_listener.h"
#include "embeded_plugin/audio_player.h"
#include "embeded_plugin/audio_recorder.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/host_error.h"

namespace {

using namespace cutloom;
using embedder::Bytes;
using embedder::Task;
using embedder::Value;
using namespace std::chrono_literals;

// A null source of the test's own, loaded for the test's length; the default source is set back afterwards
// (the recorder makes the device it records from the default input).
class OwnSource {
  public:
    explicit OwnSource(const std::string& name) : before_(clients_test::pactl({"get-default-source"})) {
        index_ = clients_test::pactl(
                     {"load-module", "module-null-source", "source_name=" + name, "description=" + name})
                     .value_or("");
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

class ClientsAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!clients_test::pactl({"info"})) GTEST_SKIP() << "no sound server answers here";
    }

    // Runs the UI loop for a while (answers and events arrive meanwhile).
    void idle(std::chrono::milliseconds time) {
        host_.runLoop(
            [&] { (void)embedder::EventLoop::current()->postDelayed(time, [&] { host_.finish(); }); },
            time + 5s);
    }

    clients_test::InProcessHost host_;
};

// Keeps the lists it is told; ends the loop's run when one holds the wanted device.
class DeviceWatcher : public AudioDeviceListListener {
  public:
    DeviceWatcher(clients_test::InProcessHost& host, std::string wanted)
        : host_(host), wanted_(std::move(wanted)) {}
    void onDeviceListChanged(const std::vector<AudioDeviceInfo>& devices) override {
        lists.push_back(devices);
        for (const AudioDeviceInfo& device : devices)
            if (device.name() == wanted_ && device.isInput()) host_.finish();
    }
    std::vector<std::vector<AudioDeviceInfo>> lists;

  private:
    clients_test::InProcessHost& host_;
    std::string wanted_;
};

bool hasInput(const std::vector<AudioDeviceInfo>& devices, const std::string& name) {
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDeviceInfo& device) {
        return device.isInput() && device.name() == name;
    });
}

TEST_F(ClientsAudio, DeviceEventsReachTheGuiThreadsEnumerator) {
    EmbededPlatform::instance().ensureInitialized();
    AudioDeviceEnumerator& enumerator = AudioDeviceEnumerator::instance();
    const OwnSource first("cutloom_clients_first");
    ASSERT_TRUE(first.loaded());
    // A server's default source may be an output's monitor, which is no input: then no default is reported.
    ASSERT_TRUE(clients_test::pactl({"set-default-source", "cutloom_clients_first"}));
    DeviceWatcher watcher(host_, "cutloom_clients_first");
    enumerator.addListener(&watcher);
    const std::thread::id gui = std::this_thread::get_id();

    // The start is sent without waiting; the list (with this test's source) and the default input follow.
    ASSERT_TRUE(host_.runLoop([&] { enumerator.start(); }, 20s)) << "no device list with the test's source";
    EXPECT_EQ(std::this_thread::get_id(), gui);
    EXPECT_TRUE(hasInput(enumerator.inputDevices(), "cutloom_clients_first"));
    EXPECT_TRUE(std::all_of(enumerator.inputDevices().begin(), enumerator.inputDevices().end(),
                            [](const AudioDeviceInfo& device) { return device.isInput(); }));
    EXPECT_TRUE(std::all_of(enumerator.inputDevices().begin(), enumerator.inputDevices().end(),
                            [](const AudioDeviceInfo& device) {
                                return !device.id().empty() &&
                                       device.id().find_first_not_of("0123456789") == std::string::npos;
                            }))
        << "ids arrive as decimal text";
    // The default input follows the list.
    for (int wait = 0; wait < 50 && !enumerator.defaultInputDeviceId(); ++wait)
        idle(100ms);
    ASSERT_TRUE(enumerator.defaultInputDeviceId());
    const auto firstDevice =
        std::find_if(enumerator.inputDevices().begin(), enumerator.inputDevices().end(),
                     [](const AudioDeviceInfo& device) { return device.name() == "cutloom_clients_first"; });
    ASSERT_NE(firstDevice, enumerator.inputDevices().end());
    EXPECT_EQ(*enumerator.defaultInputDeviceId(), firstDevice->id());

    // A device that comes while the enumerator runs: a new list reaches the listener and the input list.
    enumerator.removeListener(&watcher);
    const OwnSource second("cutloom_clients_second");
    ASSERT_TRUE(second.loaded());
    DeviceWatcher secondWatcher(host_, "cutloom_clients_second");
    enumerator.addListener(&secondWatcher);
    ASSERT_TRUE(host_.runLoop([] {}, 20s)) << "the new device was not reported";
    EXPECT_TRUE(hasInput(enumerator.inputDevices(), "cutloom_clients_second"));
    EXPECT_TRUE(hasInput(enumerator.inputDevices(), "cutloom_clients_first"));
    enumerator.removeListener(&secondWatcher);
}

// The playback clock's use: twenty 100 ms chunks before the start, then the counters on each tick until the
// queue has been heard; a dropped player is closed without waiting.
TEST_F(ClientsAudio, APlayerPlaysWhatItIsFedAndGoesWithItsWrapper) {
    std::int64_t handle = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> ticks;  // (progress, buffered)
    std::vector<std::int64_t> playable;  // at each tick: the frames the time since the start could play
    bool started = false, startedTwice = true;
    host_.runVoid([&]() -> Task<void> {
        AudioPlayer player = co_await AudioPlayer::create();
        handle = player.handle();
        EXPECT_TRUE(player.valid());
        for (int i = 0; i < 20; ++i)
            co_await player.writeBuffer(Bytes(17640, 0));
        const auto beforeStart = std::chrono::steady_clock::now();
        started = co_await player.start();
        startedTwice = co_await player.start();
        for (int tick = 0; tick < 150; ++tick) {
            const std::int64_t progress = co_await player.progress();
            const std::int64_t buffered = co_await player.bufferSamples();
            ticks.emplace_back(progress, buffered);
            playable.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - beforeStart)
                                   .count() *
                               44100 / 1'000'000);
            if (progress == 20 * 4410) break;
            const bool slept = co_await embedder::sleepFor(30ms);
            (void)slept;
        }
        co_await player.stop();
    });
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(started);
    EXPECT_FALSE(startedTwice) << "a running player does not start again";
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks.back(), std::make_pair(std::int64_t{20 * 4410}, std::int64_t{0}))
        << "the queue was heard within 4.5 s";
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(ticks[i].first, ticks[i - 1].first) << "progress never goes back";
        }
        // What was heard was handed over before, and never more than the time since the start could play
        // (10 ms for the server's timing): buffers handed over are not heard yet.
        EXPECT_LE(ticks[i].first + ticks[i].second, 20 * 4410) << "tick " << i;
        EXPECT_LE(ticks[i].first, playable[i] + 441) << "tick " << i;
    }

    // The wrapper went at the end of the coroutine: the host player is gone, its handle answers null.
    const std::optional<std::int64_t> afterwards =
        host_.run<std::optional<std::int64_t>>([&]() -> Task<std::optional<std::int64_t>> {
            return EmbededPlatform::instance().audioPlayerGetProgress(handle);
        });
    EXPECT_FALSE(afterwards);
}

TEST_F(ClientsAudio, ARecordingIsListedWhileItRunsAndLeavesAWavFile) {
    const OwnSource source("cutloom_clients_voice");
    ASSERT_TRUE(source.loaded());
    host_test::TempDir files;
    const std::string path = (files.path() / "voice.wav").string();
    // The device by its host id, as the edit toolbar picks it from the enumerator's list.
    const std::optional<std::string> sources = clients_test::pactl({"list", "sources", "short"});
    ASSERT_TRUE(sources);
    std::string device = "default";
    for (std::size_t at = 0; at < sources->size();) {
        std::size_t end = sources->find('\n', at);
        if (end == std::string::npos) end = sources->size();
        const std::string line = sources->substr(at, end - at);
        if (line.find("\tcutloom_clients_voice\t") != std::string::npos)
            device = line.substr(0, line.find('\t'));
        at = end + 1;
    }

    EmbededPlatform::instance().ensureInitialized();
    int stopCallbacks = 0;
    std::unique_ptr<AudioRecorder> recorder =
        host_.run<std::unique_ptr<AudioRecorder>>([&]() -> Task<std::unique_ptr<AudioRecorder>> {
            return AudioRecorder::create([&] { ++stopCallbacks; });
        });
    EXPECT_EQ(recorder->handle(), 0) << "this host has one recorder and answers null";

    // Bad arguments: the host's error, and the recorder stays unlisted.
    try {
        host_.run<bool>([&]() -> Task<bool> { return recorder->start("not a device", path); });
        ADD_FAILURE() << "a device that is no number started";
    } catch (const HostError& error) {
        EXPECT_EQ(error.code(), "INVALID_ARGUMENTS");
    }
    const auto sendStopEvent = [&] {
        // Through the host's own event path, then one call in order behind it.
        host_.plugin().sendEvent("onRecordStopped", Value(std::int64_t{0}));
        idle(200ms);
    };
    sendStopEvent();
    EXPECT_EQ(stopCallbacks, 0);

    EXPECT_TRUE(host_.run<bool>([&]() -> Task<bool> { return recorder->start(device, path); }));
    idle(500ms);
    const std::int64_t elapsed =
        host_.run<std::int64_t>([&]() -> Task<std::int64_t> { return recorder->progress(); });
    EXPECT_GE(elapsed, 400);
    EXPECT_LT(elapsed, 5000);
    sendStopEvent();
    EXPECT_EQ(stopCallbacks, 1) << "listed while recording: the host's stop event reaches its callback";

    host_.runVoid([&]() -> Task<void> { return recorder->stop(); });
    sendStopEvent();
    EXPECT_EQ(stopCallbacks, 1) << "unlisted by stop";
    EXPECT_EQ(host_.run<std::int64_t>([&]() -> Task<std::int64_t> { return recorder->progress(); }), -1);
    recorder.reset();

    std::map<std::string, std::string> wav =
        clients_test::ffprobe(path, "stream=codec_name,sample_rate,channels", {"-select_streams", "a:0"});
    EXPECT_EQ(wav["codec_name"], "pcm_s16le");
    EXPECT_EQ(wav["sample_rate"], "11025");
    EXPECT_EQ(wav["channels"], "1");
    const std::map<std::string, std::string> format = clients_test::ffprobe(path, "format=duration");
    ASSERT_TRUE(format.count("duration"));
    // The file runs on past the progress read until stop arrives, which a loaded machine delays.
    const double seconds = std::stod(format.at("duration"));
    EXPECT_GE(seconds, elapsed / 1000.0 - 0.25);
    EXPECT_LT(seconds, 5.0);
}

}  // namespace
