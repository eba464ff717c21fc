/*
 * Pushes synthetic stereo tones through the time-stretch functions and measures the length, pitch
 * and level of what comes back. Stretch alternates one block pushed with reads until a read gives
 * 0, and DominantHz then searches a windowed slice of the result for its strongest frequency.
 * Nothing flushes the processor after the last push, so lengths are compared with a tolerance.
 * Other tests cover early and empty reads, full-scale samples and settings that yield a null
 * handle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/sound_touch_controller_api.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr uint32_t kBlock = 882;  // 20 ms, the export's block

// Interleaved stereo s16 tone: left at left_hz, right at right_hz.
std::vector<int16_t> Tone(size_t frames, double left_hz, double right_hz, double amplitude) {
    std::vector<int16_t> out(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Rounds to the nearest sample value; the cast does not clamp, so amplitude must stay
        // within 32,767.
        out[i * 2] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * left_hz * t)));
        out[i * 2 + 1] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * right_hz * t)));
    }
    return out;
}

// Pushes the stereo samples in export-sized blocks, draining reads of at most one block after each push,
// as the export does; returns everything read.
std::vector<int16_t> Stretch(void* controller, const std::vector<int16_t>& in) {
    std::vector<int16_t> out;
    std::vector<int16_t> piece(kBlock * 2);
    const size_t frames = in.size() / 2;
    for (size_t at = 0; at < frames; at += kBlock) {
        // The last block is shorter when the frame count is no multiple of kBlock; 441,000 frames
        // make exactly 500 full blocks.
        const auto n = static_cast<uint32_t>(std::min<size_t>(kBlock, frames - at));
        // The push takes a non-const pointer while the input is const, so each block is handed
        // over as a copy.
        std::vector<int16_t> block(in.begin() + static_cast<long>(at * 2),
                                   in.begin() + static_cast<long>((at + n) * 2));
        soundTouchControllerPushSamples(controller, reinterpret_cast<uint8_t*>(block.data()), n);
        // Counts are in frames, so got * 2 samples are kept; the rest of piece may still hold data
        // of an earlier read.
        while (uint32_t got = soundTouchControllerReadSamples(
                   controller, reinterpret_cast<uint8_t*>(piece.data()), kBlock)) {
            EXPECT_LE(got, kBlock);
            out.insert(out.end(), piece.begin(), piece.begin() + static_cast<long>(got) * 2);
        }
    }
    return out;
}

// One channel of interleaved stereo from first, Hann-windowed.
std::vector<double> Windowed(const std::vector<int16_t>& stereo, size_t channel, size_t first, size_t count) {
    std::vector<double> x(count);
    for (size_t i = 0; i < count; ++i) {
        // The weight is 0 at both ends and 1 in the middle, which keeps a tone cut off mid-cycle
        // from spreading over other frequencies. count must be above 1, or the divisor is 0.
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / (count - 1));
        x[i] = w * stereo[(first + i) * 2 + channel];
    }
    return x;
}

// Power at hz (Goertzel).
double PowerAt(const std::vector<double>& x, double hz) {
    // One two-term recurrence runs per frequency, so hz may lie between FFT bins. The result is
    // not normalised and compares only with powers taken from the same slice.
    const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
    double s1 = 0;
    double s2 = 0;
    for (double v : x) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The strongest frequency between 50 Hz and 5 kHz: a 5 Hz scan refined to 0.25 Hz.
double DominantHz(const std::vector<int16_t>& stereo, size_t channel, size_t first, size_t count) {
    const std::vector<double> x = Windowed(stereo, channel, first, count);
    double best = 50;
    // Below any real power, so even silence sets best at the first step.
    double best_power = -1;
    // With 16,384 frames a bin is about 2.7 Hz wide and the main lobe of the Hann window about
    // 10.8 Hz, so steps of 5 Hz cannot jump over a tone.
    for (double hz = 50; hz <= 5000; hz += 5) {
        const double p = PowerAt(x, hz);
        if (p > best_power) {
            best_power = p;
            best = hz;
        }
    }
    // Kept apart from best, which moves during the second scan and would shift its bounds.
    const double coarse = best;
    for (double hz = coarse - 5; hz <= coarse + 5; hz += 0.25) {
        const double p = PowerAt(x, hz);
        if (p > best_power) {
            best_power = p;
            best = hz;
        }
    }
    return best;
}

struct StretchCase {
    int32_t tempo;
    double left_hz;
    double right_hz;
};

void PrintTo(const StretchCase& c, std::ostream* os) {
    *os << "tempo " << c.tempo << ", " << c.left_hz << " Hz / " << c.right_hz << " Hz";
}

class StretchTable : public testing::TestWithParam<StretchCase> {};

// Ten seconds of a tone come out 100 / tempo times as long, at the same pitch in each channel.
TEST_P(StretchTable, KeepsPitchAndScalesLength) {
    const StretchCase& c = GetParam();
    void* controller = createSoundTouchContoller(kRate, 2, c.tempo);
    ASSERT_NE(controller, nullptr);
    const size_t in_frames = 10 * kRate;
    const std::vector<int16_t> out = Stretch(controller, Tone(in_frames, c.left_hz, c.right_hz, 16000));
    destroySoundTouchController(controller);

    // Tempo 150 gives 294,000 frames and tempo 50 gives 882,000; the tolerance is 5 percent of
    // that.
    const double expected_frames = in_frames * 100.0 / c.tempo;
    const double out_frames = out.size() / 2.0;
    EXPECT_NEAR(out_frames, expected_frames, expected_frames * 0.05);

    const size_t window = 16384;
    // Also keeps the subtraction for first from going below zero.
    ASSERT_GT(out.size() / 2, window * 2);
    // out holds two samples per frame, so a quarter of its size is the middle frame: 294,000
    // frames start the window at 138,808.
    const size_t first = out.size() / 4 - window / 2;  // the middle of the output
    // The two tones differ by far more than 2 percent, so swapped or mixed channels fail here too.
    EXPECT_NEAR(DominantHz(out, 0, first, window), c.left_hz, c.left_hz * 0.02);
    EXPECT_NEAR(DominantHz(out, 1, first, window), c.right_hz, c.right_hz * 0.02);

    // The level survives the conversion to floats and back.
    int peak = 0;
    for (size_t i = first * 2; i < (first + window) * 2; ++i)
        peak = std::max(peak, std::abs(int{out[i]}));
    EXPECT_GT(peak, 16000 * 0.85);
    EXPECT_LT(peak, 16000 * 1.15);
}

// Both speeds run with the higher tone once in the left and once in the right channel.
INSTANTIATE_TEST_SUITE_P(Tempos, StretchTable,
                         testing::Values(StretchCase{150, 1000, 600}, StretchCase{50, 1000, 600},
                                         StretchCase{150, 440, 2500}, StretchCase{50, 2500, 440}),
                         [](const testing::TestParamInfo<StretchCase>& info) {
                             // Test names must be unique and free of dots, so the frequency is cut
                             // to an integer; tempo and left tone together tell the rows apart.
                             return "Tempo" + std::to_string(info.param.tempo) + "_" +
                                    std::to_string(static_cast<int>(info.param.left_hz));
                         });

TEST(SoundTouchControllerTest, ReadsBeforePushAndOfZeroFramesGiveNothing) {
    void* controller = createSoundTouchContoller(kRate, 2, 150);
    ASSERT_NE(controller, nullptr);
    std::vector<int16_t> out(kBlock * 2, 0x55);
    EXPECT_EQ(soundTouchControllerReadSamples(controller, reinterpret_cast<uint8_t*>(out.data()), kBlock),
              0u);
    std::vector<int16_t> tone = Tone(kRate, 1000, 1000, 8000);
    soundTouchControllerPushSamples(controller, reinterpret_cast<uint8_t*>(tone.data()), kRate);
    // Output is already waiting, as the next read shows, so the 0 comes from the request and not
    // from an empty processor.
    EXPECT_EQ(soundTouchControllerReadSamples(controller, reinterpret_cast<uint8_t*>(out.data()), 0), 0u);
    EXPECT_GT(soundTouchControllerReadSamples(controller, reinterpret_cast<uint8_t*>(out.data()), kBlock),
              0u);
    destroySoundTouchController(controller);
    destroySoundTouchController(nullptr);
}

// Full-scale input comes back near full scale with its sign: the float round trip neither wraps nor loses
// level at the extremes of the 16-bit range.
TEST(SoundTouchControllerTest, FullScaleInputStaysFullScale) {
    void* controller = createSoundTouchContoller(kRate, 2, 150);
    std::vector<int16_t> in(4 * kRate * 2);
    for (size_t i = 0; i < in.size(); i += 2) {
        // Each channel sits at one end of the range, where a step too far would wrap and flip the
        // sign.
        in[i] = 32767;
        in[i + 1] = -32768;
    }
    const std::vector<int16_t> out = Stretch(controller, in);
    destroySoundTouchController(controller);
    ASSERT_GT(out.size(), size_t{kRate});
    // Skips the first 100 ms, 4,410 frames or index 8,820, so that the start-up of the processor
    // is not judged.
    for (size_t i = size_t{kRate / 10} * 2; i < out.size(); i += 2) {
        ASSERT_GT(out[i], 32000) << "frame " << i / 2;
        ASSERT_LT(out[i + 1], -32000) << "frame " << i / 2;
    }
}

struct RefusedCase {
    int32_t rate;
    int32_t channels;
    int32_t tempo;
};

class RefusedTable : public testing::TestWithParam<RefusedCase> {};

// Settings the processor cannot take make no controller (16 channels would trip SoundTouch's own
// assertion); the null handle ignores pushes and reads nothing.
TEST_P(RefusedTable, MakesNoControllerAndItsHandleReadsNothing) {
    const RefusedCase& c = GetParam();
    void* controller = createSoundTouchContoller(c.rate, c.channels, c.tempo);
    ASSERT_EQ(controller, nullptr);
    std::vector<int16_t> in(20 * kBlock * 2, 1000);
    for (int i = 0; i < 20; ++i)
        soundTouchControllerPushSamples(controller, reinterpret_cast<uint8_t*>(in.data()), kBlock);
    std::vector<int16_t> out(kBlock * 40, 0);
    EXPECT_EQ(soundTouchControllerReadSamples(controller, reinterpret_cast<uint8_t*>(out.data()), kBlock),
              0u);
    destroySoundTouchController(controller);
}

// Each row spoils one setting and leaves the other two usable, so a refusal points to that
// setting.
INSTANTIATE_TEST_SUITE_P(Settings, RefusedTable,
                         testing::Values(RefusedCase{kRate, 0, 150}, RefusedCase{kRate, 16, 150},
                                         RefusedCase{kRate, 17, 150}, RefusedCase{kRate, -2, 150},
                                         RefusedCase{0, 2, 150}, RefusedCase{kRate, 2, 0},
                                         RefusedCase{kRate, 2, -50}));

}  // namespace
