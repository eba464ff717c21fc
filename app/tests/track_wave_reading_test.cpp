// Waveform values from WAV files: the reader's header and chunk scan, the worker's values and batches, the
// value and bar arithmetic, and the worker threads side by side. Qt-free (also run under TSan).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/loop_runner.h"
#include "support/temp_dir.h"
#include "track_wave_support.h"
#include "ui/widget/track/waveform/wav_reader.h"
#include "ui/widget/track/waveform/waveform_bars.h"
#include "ui/widget/track/waveform/waveform_data.h"
#include "ui/widget/track/waveform/waveform_reading.h"
#include "ui/widget/track/waveform/waveform_values.h"
#include "ui/widget/track/waveform/waveform_workers.h"

namespace cutloom {
namespace {

using namespace std::chrono_literals;
using wavetest::ByteWav;

// What one complete reading gave: the batches' sizes and the values, or the error.
struct Reading {
    std::vector<std::size_t> batches;
    std::vector<double> values;
    std::optional<std::string> error;
};

Reading readAll(const std::string& path) {
    Reading reading;
    try {
        WaveformReading::run(path, [&](std::vector<double> batch) {
            reading.batches.push_back(batch.size());
            reading.values.insert(reading.values.end(), batch.begin(), batch.end());
        });
    } catch (const std::runtime_error& e) {
        reading.error = e.what();
    }
    return reading;
}

class WaveReadingTest : public ::testing::Test {
  protected:
    std::string byteFile(const char* name, const ByteWav& wav) {
        return wavetest::writeFile(dir_.path() / name, wavetest::bytesOf(wav));
    }
    host_test::TempDir dir_;
};

// Files built byte by byte, each showing one property of the header or the chunk scan.
struct ByteCase {
    const char* name;
    ByteWav wav;
    std::optional<std::string> error;  // a fragment of the expected error
    std::vector<double> values;
};

ByteWav toneFrames(std::size_t frames, std::size_t loud, double amplitude) {
    ByteWav wav;
    wav.samples = wavetest::pattern(frames, 1, loud, amplitude);
    return wav;
}

std::vector<ByteCase> byteCases() {
    std::vector<ByteCase> cases;
    cases.push_back({"plain", toneFrames(1764 * 3, 1764, 0.5), std::nullopt, {0.5, 0, 0}});
    ByteWav odd = toneFrames(1764 * 3, 1764, 0.5);
    odd.extraChunks = {{"LIST", "abc"}};  // 3 bytes and a pad byte: without padding "data" is never found
    cases.push_back({"odd chunk before data", odd, std::nullopt, {0.5, 0, 0}});
    ByteWav noData = toneFrames(0, 0, 0);
    noData.withData = false;
    noData.extraChunks = {{"LIST", "info"}};
    cases.push_back({"no data chunk", noData, std::nullopt, {}});
    ByteWav riff = toneFrames(1764, 1764, 0.5);
    riff.riff = "RIFX";
    cases.push_back({"not RIFF", riff, std::string(WavReader::kNotWav), {}});
    ByteWav wave = toneFrames(1764, 1764, 0.5);
    wave.wave = "AVI ";
    cases.push_back({"not WAVE", wave, std::string(WavReader::kNotWav), {}});
    ByteWav tiny = toneFrames(0, 0, 0);
    tiny.cutTo = 10;
    cases.push_back({"ten bytes", tiny, std::string(WavReader::kNotWav), {}});
    ByteWav huge = toneFrames(1764 * 2, 1764 * 2, 0.25);
    huge.declaredDataSize = 0xFFFFFFF0u;  // with a low rate this would size ~2e9 values
    cases.push_back({"data size beyond the file", huge, std::nullopt, {0.25, 0.25}});
    ByteWav silent = toneFrames(1764 * 2, 1764 * 2, 0.25);
    silent.channels = 0;
    cases.push_back({"no channels", silent, std::string("without channels"), {}});
    ByteWav slow = toneFrames(100, 100, 0.25);
    slow.sampleRate = 24;
    cases.push_back({"rate below 25", slow, std::string("below 25"), {}});
    ByteWav floats = toneFrames(1764 * 2, 1764 * 2, 0.5);  // int16 payload, declared float32: read as silence
    floats.format = 3;
    floats.bits = 32;
    cases.push_back({"float32 declared", floats, std::nullopt, {0, 0}});
    return cases;
}

TEST_F(WaveReadingTest, ByteBuiltFilesGiveTheirValuesOrErrors) {
    for (const ByteCase& c : byteCases()) {
        SCOPED_TRACE(c.name);
        const Reading reading = readAll(byteFile("case.wav", c.wav));
        if (c.error) {
            ASSERT_TRUE(reading.error);
            EXPECT_NE(reading.error->find(*c.error), std::string::npos) << *reading.error;
            continue;
        }
        ASSERT_FALSE(reading.error) << *reading.error;
        ASSERT_EQ(reading.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(reading.values[i], c.values[i], 1e-3) << "value " << i;
    }
}

TEST_F(WaveReadingTest, TheReaderKeepsTheDataChunkInsideTheFile) {
    ByteWav wav = toneFrames(100, 100, 0.5);
    wav.declaredDataSize = 0xFFFFFFF0u;
    WavReader reader(byteFile("huge.wav", wav));
    reader.open();
    EXPECT_EQ(reader.dataOffset(), 44);
    EXPECT_EQ(reader.dataSize(), 200);
    EXPECT_EQ(reader.layout().frames, 100);
    // Reading at or past the end of the data gives nothing; near it, what is left.
    EXPECT_FALSE(reader.readSamples(10, 100));
    ASSERT_TRUE(reader.readSamples(10, 95));
    EXPECT_EQ(reader.readSamples(10, 95)->size(), 10u);
}

TEST_F(WaveReadingTest, ValuesTravelInBatchesOfTwelveThousand) {
    // At 25 Hz one frame is one value: 12,001 frames give a full batch and one value.
    ByteWav wav = toneFrames(12'001, 12'001, 0.5);
    wav.sampleRate = 25;
    const Reading reading = readAll(byteFile("batches.wav", wav));
    ASSERT_FALSE(reading.error);
    EXPECT_EQ(reading.batches, (std::vector<std::size_t>{12'000, 1}));
}

// Files made by the ffmpeg program: counts and levels from a known tone and silence pattern.
struct MediaCase {
    const char* name;
    std::string expression;
    double seconds;
    std::vector<std::string> options;
    std::size_t values;
    double loud;  // the value of the tone's values (the first second is tone, the rest silence)
};

TEST_F(WaveReadingTest, FfmpegFilesGiveTwentyFiveValuesPerSecond) {
    const std::string toneThenSilence = "if(lt(t\\,1)\\,0.8*sin(2*PI*440*t)\\,0)";
    const std::vector<MediaCase> cases = {
        {"mono 44.1 kHz", toneThenSilence, 10, {"-ac", "1", "-c:a", "pcm_s16le"}, 250, 0.8},
        // Stereo: step samples (half a value's time) per value, the frame mean over both channels.
        {"stereo, tone on the left", toneThenSilence + "|0", 2, {"-c:a", "pcm_s16le"}, 50, 0.4},
        // Float32: counted as 16-bit frames (twice as many values), read as silence.
        {"float32 reads as silence", toneThenSilence, 2, {"-ac", "1", "-c:a", "pcm_f32le"}, 100, 0},
    };
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            wavetest::makeAudio(dir_.path() / "media.wav", c.expression, c.seconds, c.options);
        const Reading reading = readAll(path);
        ASSERT_FALSE(reading.error) << *reading.error;
        ASSERT_EQ(reading.values.size(), c.values);
        const std::size_t perSecond = 25;
        for (std::size_t i = 0; i < reading.values.size(); ++i) {
            // The value straddling the tone's end is skipped.
            if (i == perSecond - 1 || i == perSecond) continue;
            EXPECT_NEAR(reading.values[i], i < perSecond ? c.loud : 0.0, 0.01) << "value " << i;
        }
    }
}

TEST(WaveValues, BlockValueIsTheLargestFrameMean) {
    const auto bytes = [](std::vector<std::int16_t> samples) {
        std::vector<std::uint8_t> out;
        for (std::int16_t s : samples) {
            out.push_back(static_cast<std::uint8_t>(s & 0xff));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        int channels;
        double value;
    };
    const std::vector<Case> cases = {
        {"mono peak", {100, -16384, 200}, 1, 0.5},
        {"most negative sample", {-32768}, 1, 1.0},
        {"stereo frame mean", {16384, 0, -8192, -8192}, 2, 0.25},
        {"incomplete last frame still divided by channels", {0, 0, 32000}, 2, 16000 / 32768.0},
        {"no frames", {}, 1, -1 / 32768.0},
        {"no channels counts as one", {16384}, 0, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(WaveformValues::getAvgAmplitude(bytes(c.samples), c.channels), c.value) << c.name;
}

TEST(WaveValues, BarValueAveragesTheValuesItCovers) {
    WaveformData data;
    data.samples = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};  // 10 values over 400 ms: 40 ms each
    data.durationMs = 400;
    struct Case {
        double start;
        double end;
        double value;
    };
    const std::vector<Case> cases = {
        {0, 40, 0.1},       // exactly one value
        {0, 80, 0.15},      // two values
        {10, 30, 0.1},      // inside one value: j <= i
        {40, 200, 0.35},    // values 1..4
        {360, 440, 1.0},    // past the end: held at the last
        {1000, 2000, 1.0},  // wholly past the end
        {390, 395, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WaveformValues::average(c.start, c.end, data), c.value, 1e-9) << c.start << ".." << c.end;
    EXPECT_EQ(WaveformValues::average(0, 40, WaveformData{}), 0) << "no values";
}

TEST(WaveBars, SlotsAreTwoPixelsAndSkipEveryOtherWhenZoomedIn) {
    WaveformData data;  // 10 s of alternating loud and quiet values
    data.durationMs = 10'000;
    for (int i = 0; i < 250; ++i)
        data.samples.push_back(i % 2 ? 1.0 : 0.0);
    struct Case {
        const char* name;
        std::int64_t inPoint;
        std::int64_t duration;
        double width;
        double pixelsPerSecond;
        std::size_t bars;
        double firstX;
    };
    const std::vector<Case> cases = {
        // 25 px/s: a 2-px slot is 80 ms (two values), spacing 1 px: every slot drawn.
        {"zoomed out", 0, 4000, 100, 25, 50, 0},
        // 100 px/s: a slot is 20 ms, one value spans 4 px: odd slots only.
        {"zoomed in", 0, 1000, 100, 100, 25, 2},
        {"odd width", 0, 1000, 101, 100, 25, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bars = WaveformBars::layout(data, c.inPoint, c.duration, c.width, 40, c.pixelsPerSecond);
        ASSERT_EQ(bars.size(), c.bars);
        EXPECT_EQ(bars.front().x, c.firstX);
        for (const auto& bar : bars) {
            EXPECT_EQ(bar.width, 1.6);
            EXPECT_GE(bar.height, 0.4);
            EXPECT_DOUBLE_EQ(bar.y + bar.height / 2, 20) << "centred on the middle line";
        }
    }
    // Zoomed out, each slot averages one loud and one quiet value: 0.5 x 0.8 x 40 = 16 px.
    const auto out = WaveformBars::layout(data, 0, 4000, 100, 40, 25);
    EXPECT_DOUBLE_EQ(out[3].height, 16);
    // Zoomed in, slot k (odd) covers value trunc(k / 2): slot 1 -> value 0 (quiet), slot 3 -> value 1 (loud).
    const auto in = WaveformBars::layout(data, 0, 1000, 100, 40, 100);
    EXPECT_DOUBLE_EQ(in[0].height, 0.4);
    EXPECT_DOUBLE_EQ(in[1].height, 32);
    // The in-point moves the bars through the media: from 40 ms value 1 (loud) comes first.
    const auto shifted = WaveformBars::layout(data, 40, 1000, 100, 40, 100);
    EXPECT_DOUBLE_EQ(shifted[0].height, 32);
}

TEST(WaveBars, WithoutValuesOrDurationsAFlatLine) {
    WaveformData some;
    some.samples = {0.5};
    some.durationMs = 40;
    const WaveformBars::Bar flat{0, 20, 90, 0.4};
    EXPECT_EQ(WaveformBars::layout(WaveformData{}, 0, 1000, 90, 40, 25), std::vector<WaveformBars::Bar>{flat})
        << "no values";
    EXPECT_EQ(WaveformBars::layout(some, 0, 0, 90, 40, 25), std::vector<WaveformBars::Bar>{flat})
        << "no duration";
    some.durationMs = 0;
    EXPECT_EQ(WaveformBars::layout(some, 0, 1000, 90, 40, 25), std::vector<WaveformBars::Bar>{flat})
        << "data without duration";
}

TEST(WaveData, EqualityToleratesTinyDifferencesAndTextHasThreeDecimals) {
    WaveformData a;
    a.samples = {0.1, 0.25};
    a.durationMs = 80;
    WaveformData b = a;
    b.samples[1] += 0.00009;
    EXPECT_EQ(a, b);
    b.samples[1] += 0.0002;
    EXPECT_NE(a, b);
    b = a;
    b.channels = 2;
    EXPECT_NE(a, b);
    b = a;
    b.samples.push_back(0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(),
              "WaveformData(samples: 2, sampleRate: 44100, durationMs: 80, channels: 1, peak: 0.250)");
}

// The worker threads read side by side, each on its own reader, and post to the owner's loop.
TEST_F(WaveReadingTest, WorkersReadSideBySideAndPostToTheOwner) {
    std::vector<std::string> paths;
    std::vector<Reading> expected;
    for (int i = 0; i < 4; ++i) {
        ByteWav wav = toneFrames(1764 * static_cast<std::size_t>(30 + i),
                                 1764 * static_cast<std::size_t>(i + 1), 0.1 * (i + 1));
        paths.push_back(byteFile(("w" + std::to_string(i) + ".wav").c_str(), wav));
        expected.push_back(readAll(paths.back()));
    }
    ByteWav broken = toneFrames(10, 10, 0.5);
    broken.riff = "JUNK";
    paths.push_back(byteFile("broken.wav", broken));

    embedder::testing::LoopRunner runner;
    std::vector<Reading> got(paths.size());
    std::size_t finished = 0;
    std::optional<WaveformWorkers> workers;
    ASSERT_TRUE(runner.run([&] {
        workers.emplace();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            WaveformWorkers::Handlers handlers;
            handlers.values = [&got, i](std::vector<double> batch) {
                got[i].values.insert(got[i].values.end(), batch.begin(), batch.end());
            };
            handlers.finished = [&, i](std::optional<std::string> error) {
                got[i].error = std::move(error);
                if (++finished == paths.size()) runner.finish();
            };
            EXPECT_TRUE(workers->start(paths[i], std::move(handlers)));
        }
        EXPECT_EQ(workers->running(), paths.size());
    }));
    EXPECT_EQ(workers->running(), 0u) << "ended handles are released";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FALSE(got[i].error);
        EXPECT_EQ(got[i].values, expected[i].values) << "worker " << i;
    }
    ASSERT_TRUE(got.back().error);
    EXPECT_EQ(*got.back().error, WavReader::kNotWav);
    workers.reset();
}

TEST_F(WaveReadingTest, DestroyingTheWorkersEndsALongReadingWithoutItsHandlers) {
    ByteWav wav = toneFrames(4'000'000, 0, 0);  // 4 million values at 25 Hz: seconds of reading
    wav.sampleRate = 25;
    const std::string path = byteFile("long.wav", wav);
    embedder::testing::LoopRunner runner;
    bool destroyed = false;
    bool finished = false;
    bool valuesAfter = false;
    std::optional<WaveformWorkers> workers;
    std::chrono::steady_clock::duration took{};
    ASSERT_TRUE(runner.run([&] {
        workers.emplace();
        WaveformWorkers::Handlers handlers;
        handlers.values = [&](std::vector<double>) { valuesAfter = valuesAfter || destroyed; };
        handlers.finished = [&](std::optional<std::string>) { finished = true; };
        ASSERT_TRUE(workers->start(path, std::move(handlers)));
        runner.loop()->postDelayed(50ms, [&] {
            const auto start = std::chrono::steady_clock::now();
            workers.reset();
            destroyed = true;
            took = std::chrono::steady_clock::now() - start;
            runner.loop()->postDelayed(100ms, [&] { runner.finish(); });
        });
    }));
    EXPECT_FALSE(finished) << "a reading ended by its owner does not report an end";
    EXPECT_FALSE(valuesAfter) << "nor values after its owner is gone";
    EXPECT_LT(took, 2s) << "the worker saw exit between values";
}

}  // namespace
}  // namespace cutloom
