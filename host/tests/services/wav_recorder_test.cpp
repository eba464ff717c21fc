// The WAV recorder through the channel, on the test run's sound server: a recording of a chosen input (a
// null source, a sine source, what the player plays) is a WAV of 16-bit integer PCM, mono, 11,025 Hz, of
// the length recorded, as sox reads it; a start and a stop carrying the moments of the user's presses hold
// exactly the time between them, however late they are handled; "default" keeps the default input; a start
// that cannot record answers "RECORDER_ERROR" and leaves no file; a second start closes the first file; a
// recorder killed while it records leaves a WAV of what it recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "sound_server.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;
using Clock = std::chrono::steady_clock;

// A moment as the UI sends it: milliseconds of the steady clock.
std::int64_t msOf(Clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

// What sox says of a recording.
struct Recording {
    std::string type, rate, channels, bits, encoding;
    double seconds = 0;
    double rms = 0;        // RMS amplitude, 0 to 1
    double frequency = 0;  // sox's rough frequency estimate
    bool soxReadsIt = false;
};

double statField(const std::string& stat, const std::string& label) {
    const std::size_t at = stat.find(label);
    if (at == std::string::npos) return -1;
    return std::strtod(stat.c_str() + at + label.size(), nullptr);
}

Recording inspect(const std::filesystem::path& path) {
    const auto soxi = [&](const char* option) {
        return host_test::trimmed(host_test::runProgram({"soxi", option, path.string()}).output);
    };
    Recording recording;
    recording.type = soxi("-t");
    recording.rate = soxi("-r");
    recording.channels = soxi("-c");
    recording.bits = soxi("-b");
    recording.encoding = soxi("-e");
    recording.seconds = std::strtod(soxi("-D").c_str(), nullptr);
    const host_test::ProgramRun stat = host_test::runProgram({"sox", path.string(), "-n", "stat"});
    recording.soxReadsIt = stat.status == 0;
    recording.rms = statField(stat.output, "RMS     amplitude:");
    recording.frequency = statField(stat.output, "Rough   frequency:");
    return recording;
}

// The samples of a 16-bit mono WAV as the recorder writes it (a 44-byte header); empty when it is not one.
std::vector<std::int16_t> voiceSamples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return {};
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[44 + 2 * i]) |
                                               static_cast<std::uint8_t>(bytes[45 + 2 * i]) << 8);
    return samples;
}

// The RMS amplitude (0 to 1) of the samples in [from, from + length) seconds.
double rmsOf(const std::vector<std::int16_t>& samples, double from, double length) {
    const auto first = static_cast<std::size_t>(std::max(0.0, from) * 11025);
    const auto last = std::min(samples.size(), static_cast<std::size_t>((from + length) * 11025));
    double energy = 0;
    for (std::size_t i = first; i < last; ++i)
        energy += static_cast<double>(samples[i]) * samples[i];
    return last > first ? std::sqrt(energy / static_cast<double>(last - first)) / 32768 : 0;
}

void expectVoiceFormat(const Recording& recording) {
    EXPECT_TRUE(recording.soxReadsIt);
    EXPECT_EQ(recording.type, "wav");
    EXPECT_EQ(recording.rate, "11025");
    EXPECT_EQ(recording.channels, "1");
    EXPECT_EQ(recording.bits, "16");
    EXPECT_EQ(recording.encoding, "Signed Integer PCM");
}

class WavRecorder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!host_test::soundServerAnswers()) GTEST_SKIP() << "no sound server answers here";
        // A silent input that delivers in real time, as the default one.
        input_ = std::make_unique<host_test::LoadedModule>(
            "module-null-source",
            std::vector<std::string>{"source_name=cutloom_test_input", "description=Cutloom-test-input"});
        ASSERT_TRUE(input_->loaded());
        ASSERT_TRUE(host_test::pactl({"set-default-source", "cutloom_test_input"}));
        // A null source hands a new recording all the time since its last block, up to seconds of it; a
        // listener of its own keeps its blocks short, as a real input's are.
        host_test::ChildProcess::Options quiet;
        quiet.quiet = true;
        listener_ = std::make_unique<host_test::ChildProcess>(
            std::vector<std::string>{"parec", "--raw", "--latency-msec=20", "-d", "cutloom_test_input"},
            quiet);
        ASSERT_TRUE(listener_->started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host_test::pactl({"list", "short", "source-outputs"}).value_or("").empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // With a moment, the user's press the recording starts from.
    MethodResponse start(const std::string& device, const std::filesystem::path& path,
                         std::optional<Clock::time_point> at = std::nullopt) {
        Value::Map argument{{"handle", 0}, {"device", device}, {"path", path.string()}};
        if (at) argument.emplace("at", msOf(*at));
        return channel_.call("audioRecorderStart", Value(std::move(argument)));
    }
    std::int64_t progress() { return channel_.call("audioRecorderGetProgress").value().asInt(); }
    // With a moment, the user's press the recording ends at.
    void stop(std::optional<Clock::time_point> at = std::nullopt) {
        const MethodResponse stopped = channel_.call(
            "audioRecorderStop", at ? Value(Value::Map{{"handle", 0}, {"at", msOf(*at)}}) : Value(0));
        EXPECT_TRUE(stopped.isSuccess() && stopped.value().isNull()) << stopped.toDebugString();
    }
    // The id the UI was given for the input of that name, from the device list events.
    std::string inputId(const std::string& name) {
        host_test::HostEvents events(channel_);
        EXPECT_TRUE(channel_.call("startAudioDeviceEnumerator").isSuccess());
        const Value* found = nullptr;
        events.waitFor([&](const auto& all) {
            const Value* list = host_test::newestListWith(all, name, true);
            found = list != nullptr ? host_test::deviceNamed(*list, name, true) : nullptr;
            return found != nullptr;
        });
        if (found == nullptr) {
            ADD_FAILURE() << "no input named " << name << " was listed";
            return "0";
        }
        return std::to_string(found->find("id")->asInt());
    }

    host_test::TempDir folder_;
    host_test::HostChannel channel_{host_test::hostOptions(folder_.path())};
    host_test::KeptDefault defaultSource_{"source"};
    std::unique_ptr<host_test::LoadedModule> input_;     // unloaded before the default is set back
    std::unique_ptr<host_test::ChildProcess> listener_;  // ended before the source goes
};

TEST_F(WavRecorder, RecordsTheChosenInputIntoAWavOfTheRecordedLength) {
    // The silent input stays the default throughout: the tone in the sine's recording shows that the chosen
    // input was recorded.
    host_test::LoadedModule sine("module-sine-source",
                                 {"source_name=cutloom_test_sine", "frequency=1000",
                                  "source_properties=device.description=Cutloom-test-sine"});
    ASSERT_TRUE(sine.loaded());
    const struct {
        const char* serverName;
        const char* name;
        double frequency;  // 0: silence
    } inputs[] = {
        {"cutloom_test_input", "Cutloom-test-input", 0},
        {"cutloom_test_sine", "Cutloom-test-sine", 1000},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string id = inputId(input.name);
        EXPECT_EQ(progress(), -1) << "nothing records yet";

        const std::filesystem::path path = folder_.path() / (std::string(input.name) + ".wav");
        // A recording runs from the moment the start is handled to the moment the stop is; both lie between
        // the clock's readings around the calls (a loaded machine oversleeps, which changes nothing).
        const auto ms = [](Clock::duration span) {
            return std::chrono::duration<double, std::milli>(span).count();
        };
        const Clock::time_point beforeStart = Clock::now();
        const MethodResponse started = start(id, path);
        const Clock::time_point afterStart = Clock::now();
        ASSERT_TRUE(started.isSuccess()) << started.toDebugString();
        EXPECT_EQ(started.value(), Value(true));
        EXPECT_EQ(host_test::pactl({"get-default-source"}), "cutloom_test_input")
            << "the desktop's default input stays as it was";

        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const Clock::time_point beforeProgress = Clock::now();
        const std::int64_t recorded = progress();
        EXPECT_GE(recorded, ms(beforeProgress - afterStart) - 1);
        EXPECT_LE(recorded, ms(Clock::now() - beforeStart));
        const Clock::time_point beforeStop = Clock::now();
        stop();
        const Clock::time_point afterStop = Clock::now();
        EXPECT_EQ(progress(), -1);
        stop();  // a second stop changes nothing
        EXPECT_EQ(progress(), -1);

        // Complete once the stop has answered, and as long as the recording ran, to the sample.
        const Recording recording = inspect(path);
        expectVoiceFormat(recording);
        EXPECT_GE(recording.seconds * 1000, ms(beforeStop - afterStart) - 0.1);
        EXPECT_LE(recording.seconds * 1000, ms(afterStop - beforeStart) + 0.1);
        if (input.frequency > 0) {
            EXPECT_GT(recording.rms, 0.1);
            EXPECT_NEAR(recording.frequency, input.frequency, input.frequency * 0.05);
        } else {
            EXPECT_EQ(recording.rms, 0);
        }
    }
}

// A start and a stop that carry the moments of the user's presses, handled late as a loaded machine gets
// round to them: the file holds exactly the time between the presses, the input's sound up to the stop's
// press and silence only where the stream had not yet begun. The input is the default output's monitor
// while the player plays a tone: its samples are placed by the server's own timing of what the sink played.
TEST_F(WavRecorder, AStartAndAStopCarryingThePressesHoldExactlyTheTimeBetweenThem) {
    const std::optional<std::string> sink = host_test::pactl({"get-default-sink"});
    ASSERT_TRUE(sink.has_value());
    ASSERT_TRUE(host_test::pactl({"set-default-source", *sink + ".monitor"}));
    const std::int64_t player = channel_.call("createAudioPlayer").value().asInt();
    for (int i = 0; i < 50; ++i)
        channel_.call("audioPlayerWriteBuffer",
                      Value(Value::Map{{"handle", player},
                                       {"buffer", host_test::stereoSine(
                                                      4410, 1000, static_cast<std::size_t>(i) * 4410)}}));
    ASSERT_EQ(channel_.call("audioPlayerStart", Value(player)).value(), Value(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the tone is under way

    const struct {
        int startLate;  // ms from the press to the call
        int stopLate;
    } cases[] = {{0, 0}, {400, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.startLate << " ms late, stop " << c.stopLate);
        const std::filesystem::path path = folder_.path() / ("late" + std::to_string(c.startLate) + ".wav");
        const Clock::time_point pressed = Clock::now() - std::chrono::milliseconds(c.startLate);
        ASSERT_EQ(start("default", path, pressed).value(), Value(true));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const Clock::time_point released = Clock::now() - std::chrono::milliseconds(c.stopLate);
        stop(released);

        const std::int64_t between = msOf(released) - msOf(pressed);
        const std::vector<std::int16_t> samples = voiceSamples(path);
        EXPECT_EQ(static_cast<std::int64_t>(samples.size()),
                  std::llround(static_cast<double>(between) * 11025 / 1000));
        const double seconds = static_cast<double>(between) / 1000;
        EXPECT_GT(rmsOf(samples, seconds - 0.05, 0.05), 0.1) << "the input's sound reaches the stop's press";
        if (c.startLate > 0) {
            EXPECT_EQ(rmsOf(samples, 0, 0.3), 0) << "before the stream began: silence";
            EXPECT_GT(rmsOf(samples, 0.45, 0.1), 0.1) << "the sound from the stream's start on";
        }
    }
    channel_.call("destroyAudioPlayer", Value(player));
}

TEST_F(WavRecorder, DefaultKeepsTheCurrentDefaultInputAndHearsWhatThePlayerPlays) {
    // The default output's monitor as the default input: what the player plays comes back.
    const std::optional<std::string> sink = host_test::pactl({"get-default-sink"});
    ASSERT_TRUE(sink.has_value());
    ASSERT_TRUE(host_test::pactl({"set-default-source", *sink + ".monitor"}));

    const std::filesystem::path path = folder_.path() / "loopback.wav";
    const MethodResponse started = start("default", path);
    ASSERT_TRUE(started.isSuccess()) << started.toDebugString();
    EXPECT_EQ(host_test::pactl({"get-default-source"}), *sink + ".monitor");

    const std::int64_t player = channel_.call("createAudioPlayer").value().asInt();
    for (int i = 0; i < 15; ++i) {
        embedder::Bytes chunk = host_test::stereoSine(4410, 2000, static_cast<std::size_t>(i) * 4410);
        channel_.call("audioPlayerWriteBuffer",
                      Value(Value::Map{{"handle", player}, {"buffer", std::move(chunk)}}));
    }
    ASSERT_EQ(channel_.call("audioPlayerStart", Value(player)).value(), Value(true));
    // Until every chunk was handed over and has played.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (channel_.call("audioPlayerGetBufferSamples", Value(player)).value().asInt() > 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    stop();
    channel_.call("destroyAudioPlayer", Value(player));

    const Recording recording = inspect(path);
    expectVoiceFormat(recording);
    // Rough: sox counts zero crossings over the whole file, which also holds the silence around the tone.
    EXPECT_GT(recording.rms, 0.05);
    EXPECT_NEAR(recording.frequency, 2000, 200);
}

TEST_F(WavRecorder, AStartThatCannotRecordAnswersRecorderErrorAndLeavesNothingBehind) {
    const std::filesystem::path missing = folder_.path() / "missing" / "voice.wav";
    const MethodResponse refused = start("default", missing);
    ASSERT_TRUE(refused.isError()) << refused.toDebugString();
    EXPECT_EQ(refused.errorCode(), "RECORDER_ERROR");
    EXPECT_EQ(refused.errorMessage(), "Failed to start recording");
    EXPECT_EQ(refused.errorDetails(), Value("No such file or directory"));
    EXPECT_EQ(progress(), -1);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "missing"));

    // An id that names no input leaves the default alone and records from it.
    const std::optional<std::string> before = host_test::pactl({"get-default-source"});
    const std::filesystem::path path = folder_.path() / "unknown-device.wav";
    const MethodResponse started = start("4294967295", path);
    ASSERT_TRUE(started.isSuccess()) << started.toDebugString();
    EXPECT_EQ(host_test::pactl({"get-default-source"}), before);
    stop();
    EXPECT_TRUE(inspect(path).soxReadsIt);
}

TEST_F(WavRecorder, ASecondStartClosesTheFirstFileAndRestartsTheProgress) {
    const std::filesystem::path first = folder_.path() / "first.wav";
    const std::filesystem::path second = folder_.path() / "second.wav";
    const Clock::time_point beforeFirst = Clock::now();
    ASSERT_TRUE(start("default", first).isSuccess());
    const Clock::time_point afterFirst = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const Clock::time_point beforeSecond = Clock::now();
    ASSERT_TRUE(start("default", second).isSuccess());
    const Clock::time_point afterSecond = Clock::now();
    const auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
    EXPECT_LE(progress(), seconds(Clock::now() - beforeSecond) * 1000) << "counted from the second start";

    // The first file is complete while the second one records, and holds the time from the first start to
    // the second, to the sample.
    const Recording firstRecording = inspect(first);
    expectVoiceFormat(firstRecording);
    EXPECT_GE(firstRecording.seconds, seconds(beforeSecond - afterFirst) - 0.0001);
    EXPECT_LE(firstRecording.seconds, seconds(afterSecond - beforeFirst) + 0.0001);
    stop();
    expectVoiceFormat(inspect(second));
}

TEST_F(WavRecorder, ARecorderKilledWhileItRecordsLeavesAPlayableWavOfWhatItRecorded) {
    const std::filesystem::path path = folder_.path() / "killed.wav";
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    // The time that really passed between the child's "recording" and its end (a loaded machine oversleeps).
    std::chrono::steady_clock::time_point told;
    std::chrono::steady_clock::time_point killing;
    {
        host_test::ChildProcess::Options options;
        options.passFd = ready[1];
        options.quiet = true;
        host_test::ChildProcess recorder({CUTLOOM_RECORDER_CHILD, path.string()}, options);
        close(ready[1]);
        ASSERT_TRUE(recorder.started());
        ASSERT_EQ(host_test::readLine(ready[0], std::chrono::seconds(10)), "recording");
        told = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        killing = std::chrono::steady_clock::now();
        // Leaving the scope kills it with SIGKILL: no chance to finish anything.
    }
    const auto killed = std::chrono::steady_clock::now();
    close(ready[0]);
    const Recording recording = inspect(path);
    expectVoiceFormat(recording);
    // About the time it recorded (the last tenth of a second may not have reached the file).
    const auto seconds = [](std::chrono::steady_clock::duration span) {
        return std::chrono::duration<double>(span).count();
    };
    EXPECT_GT(recording.seconds, seconds(killing - told) - 0.25);
    EXPECT_LT(recording.seconds, seconds(killed - told) + 0.25);
}

}  // namespace
