// The audio wrappers on real samples: the 440 Hz stereo tone of the media set, mixed through the blocking
// mixer with volumes, and time-stretched at export speeds the way the export loop drains the controller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nimbic/blocking_audio_mixer.h"
#include "nimbic/blocking_audio_mixer_ffi.h"
#include "nimbic/nimbic.h"
#include "nimbic/sound_touch_controller.h"
#include "nimbic/sound_touch_controller_ffi.h"

namespace {

using namespace nimbic;

// Interleaved stereo s16 samples of a canonical PCM WAV file (the data chunk, RIFF padding honoured).
std::vector<std::int16_t> readWavSamples(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::string(&bytes[at], 4) == "data") {
            std::vector<std::int16_t> samples(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Zero crossings of the left channel per second: twice the frequency of a pure tone.
double leftFrequency(const std::vector<std::int16_t>& stereo, int rate) {
    int crossings = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2)
        crossings += (stereo[i - 2] < 0) != (stereo[i] < 0);
    return crossings / 2.0 / (static_cast<double>(stereo.size() / 2) / rate);
}

// This (main) thread binds once for the program.
class BindingEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { NimbicCore::ensureInitialized(); }
};
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new BindingEnvironment);

class NimbicAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* media = std::getenv("CUTLOOM_MEDIA_DIR");
        if (!media) GTEST_SKIP() << "CUTLOOM_MEDIA_DIR is not set";
        tone_ = readWavSamples(std::string(media) + "/tone.wav");
        ASSERT_GE(tone_.size(), 44100u * 2) << "tone.wav: a second of stereo samples expected";
    }

    std::vector<std::int16_t> tone_;
};

TEST_F(NimbicAudio, BlockingMixerMixesChannelsWithVolumes) {
    BlockingAudioMixer mixer = BlockingAudioMixer::create();
    ASSERT_NE(mixer.handle(), 0);
    const std::int64_t full = BlockingAudioMixerFFI::blockingAudioMixerAddChannel(mixer.handle());
    const std::int64_t half = BlockingAudioMixerFFI::blockingAudioMixerAddChannel(mixer.handle());
    EXPECT_GT(half, full);

    // One 20 ms export block of 882 frames per channel.
    constexpr std::uint32_t kBlock = 3528;
    std::vector<std::int16_t> a(tone_.begin(), tone_.begin() + kBlock / 2);
    std::vector<std::int16_t> b = a;
    BlockingAudioMixerFFI::blockingAudioMixerPushSample(mixer.handle(), full, a.data(), kBlock, 100);
    BlockingAudioMixerFFI::blockingAudioMixerPushSample(mixer.handle(), half, b.data(), kBlock, 50);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], tone_[i]) << "volume 100 leaves the buffer as it was";
        ASSERT_EQ(b[i], static_cast<std::int16_t>(tone_[i] * 50 / 100)) << "volume 50 scales in place";
    }

    // Mixed in a playback-sized block: 882 frames of the sum, then silence.
    std::vector<std::int16_t> out(17640 / 2, 7);
    mixer.mix(out.data(), 17640);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int sum = std::clamp(a[i] + b[i], -32768, 32767);
        ASSERT_EQ(out[i], sum) << "sample " << i;
    }
    for (std::size_t i = a.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << "sample " << i;
    EXPECT_NEAR(leftFrequency(std::vector<std::int16_t>(out.begin(), out.begin() + a.size()), 44100), 440,
                440 * 0.1);

    mixer.destroy();
    EXPECT_EQ(mixer.handle(), 0);
    mixer.destroy();
}

struct StretchCase {
    std::uint32_t tempoPercent;
};

class NimbicTimeStretch : public NimbicAudio, public ::testing::WithParamInterface<StretchCase> {};

// The export's drain: push each 882-frame block, then read pieces of up to 882 frames until none is ready.
TEST_P(NimbicTimeStretch, OutputLengthFollowsTheTempoAtThePitch) {
    const std::uint32_t tempo = GetParam().tempoPercent;
    SoundTouchController controller = SoundTouchController::create(tempo);
    ASSERT_NE(controller.handle(), 0);
    std::vector<std::int16_t> piece(882 * 2);
    EXPECT_EQ(
        SoundTouchControllerFFI::soundTouchControllerReadSamples(controller.handle(), piece.data(), 882), 0u)
        << "nothing is ready before the first push";

    std::vector<std::int16_t> output;
    const std::size_t frames = tone_.size() / 2;
    std::size_t pushed = 0;
    for (; pushed + 882 <= frames; pushed += 882) {
        std::vector<std::int16_t> block(tone_.begin() + pushed * 2, tone_.begin() + (pushed + 882) * 2);
        SoundTouchControllerFFI::soundTouchControllerPushSamples(controller.handle(), block.data(), 882);
        while (const std::uint32_t got = SoundTouchControllerFFI::soundTouchControllerReadSamples(
                   controller.handle(), piece.data(), 882)) {
            ASSERT_LE(got, 882u);
            output.insert(output.end(), piece.begin(), piece.begin() + got * 2);
        }
    }
    const double expected = pushed * 100.0 / tempo;
    // The processor holds back a window of latency (about 0.1 s) at the end.
    EXPECT_NEAR(static_cast<double>(output.size() / 2), expected, 0.08 * expected + 6000);
    EXPECT_LT(static_cast<double>(output.size() / 2), expected + 1000);
    EXPECT_NEAR(leftFrequency(output, 44100), 440, 440 * 0.03) << "the pitch stays";
}

INSTANTIATE_TEST_SUITE_P(Tempos, NimbicTimeStretch,
                         ::testing::Values(StretchCase{150}, StretchCase{50}, StretchCase{100}),
                         [](const auto& info) { return "tempo" + std::to_string(info.param.tempoPercent); });

}  // namespace
