// Audio throughput as a multiple of real time: the "x_realtime" counter is seconds of audio handled per
// second of processing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/blocking_audio_mixer_api.h"
#include "audio/sound_touch_controller_api.h"

namespace {

constexpr int kRate = 44100;
constexpr uint32_t kBlockFrames = 882;  // 20 ms
constexpr uint32_t kBlockBytes = kBlockFrames * 4;

std::vector<int16_t> Tone(size_t frames, double hz) {
    std::vector<int16_t> out(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const auto s = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * hz * i / kRate));
        out[i * 2] = s;
        out[i * 2 + 1] = s;
    }
    return out;
}

// The export's audio step: eight channels each get one 20 ms block at volume 80, then one block is mixed.
void BM_MixEightChannels(benchmark::State& state) {
    void* mixer = createBlockingAudioMixer();
    std::vector<int64_t> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(blockingAudioMixerAddChannel(mixer));
    const std::vector<int16_t> tone = Tone(kBlockFrames, 440);
    std::vector<int16_t> block(tone.size());
    std::vector<uint8_t> out(kBlockBytes);
    for (auto _ : state) {
        for (int64_t id : ids) {
            block = tone;  // the push scales the caller's bytes in place
            blockingAudioMixerPushSample(mixer, id, reinterpret_cast<uint8_t*>(block.data()), kBlockBytes,
                                         80);
        }
        blockingAudioMixerDoMix(mixer, out.data(), kBlockBytes);
        benchmark::DoNotOptimize(out.data());
    }
    destroyBlockingAudioMixer(mixer);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.020, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixEightChannels);

// Ten seconds of stereo time-stretched at tempo 150, pushed and drained in 20 ms blocks as the export does.
void BM_StretchTenSecondsTempo150(benchmark::State& state) {
    const std::vector<int16_t> tone = Tone(10 * kRate, 1000);
    std::vector<int16_t> piece(kBlockFrames * 2);
    for (auto _ : state) {
        void* controller = createSoundTouchContoller(kRate, 2, 150);
        for (size_t at = 0; at + kBlockFrames <= tone.size() / 2; at += kBlockFrames) {
            auto* in = const_cast<int16_t*>(tone.data() + at * 2);
            soundTouchControllerPushSamples(controller, reinterpret_cast<uint8_t*>(in), kBlockFrames);
            while (soundTouchControllerReadSamples(controller, reinterpret_cast<uint8_t*>(piece.data()),
                                                   kBlockFrames))
                benchmark::DoNotOptimize(piece.data());
        }
        destroySoundTouchController(controller);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StretchTenSecondsTempo150)->Unit(benchmark::kMillisecond);

}  // namespace
