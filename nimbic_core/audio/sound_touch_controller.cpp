/*
 * Stretches 16-bit audio in time by queueing it in a SoundTouch processor as floats and converting
 * what comes out back to 16 bits. Pushes and reads are separate steps, so a read may return fewer
 * frames than were pushed. Both directions reuse scratch_, which is resized on each call.
 */
#include "audio/sound_touch_controller.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/logger.h"

namespace {

constexpr float kS16Scale = 32768.0f;

}  // namespace

SoundTouchController::SoundTouchController(int32_t sample_rate, int32_t channels, int32_t tempo_percent)
    : sample_rate_(sample_rate), channels_(channels) {
    Reset(tempo_percent);
}

SoundTouchController::~SoundTouchController() = default;

void SoundTouchController::Reset(int32_t tempo_percent) {
    tempo_ = tempo_percent;
    // The old processor goes before the checks, so refused settings or a throw below leave none;
    // tempo_ keeps the requested value even then.
    processor_.reset();
    // SoundTouch takes up to SOUNDTOUCH_MAX_CHANNELS, but its multi-channel filter asserts fewer than that.
    if (sample_rate_ <= 0 || channels_ <= 0 || channels_ >= SOUNDTOUCH_MAX_CHANNELS || tempo_percent <= 0) {
        Logger::default_logger()->Error("time stretch refused: rate %d, channels %d, tempo %d", sample_rate_,
                                        channels_, tempo_percent);
        return;
    }
    auto processor = std::make_unique<soundtouch::SoundTouch>();
    processor->setSampleRate(static_cast<uint>(sample_rate_));
    processor->setChannels(static_cast<uint>(channels_));
    // 150 becomes 1.5, so 300 frames in give about 200 out.
    processor->setTempo(tempo_percent / 100.0);
    processor_ = std::move(processor);
}

void SoundTouchController::PushSamples(const uint8_t* bytes, uint32_t frames) {
    if (!processor_ || !bytes || frames == 0) return;
    const size_t samples = size_t{frames} * static_cast<size_t>(channels_);
    scratch_.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
        int16_t s;
        // Copied bytewise, so the input needs no 16-bit alignment.
        std::memcpy(&s, bytes + i * 2, 2);
        scratch_[i] = static_cast<float>(s) / kS16Scale;
    }
    processor_->putSamples(scratch_.data(), frames);
}

uint32_t SoundTouchController::ReadSamples(uint8_t* out, uint32_t max_frames) {
    if (!processor_ || !out || max_frames == 0) return 0;
    scratch_.resize(size_t{max_frames} * static_cast<size_t>(channels_));
    const uint32_t frames = processor_->receiveSamples(scratch_.data(), max_frames);
    const size_t samples = size_t{frames} * static_cast<size_t>(channels_);
    for (size_t i = 0; i < samples; ++i) {
        const float scaled = std::nearbyint(scratch_[i] * kS16Scale);
        // A sample of 1.0 scales to 32768, one above the 16-bit maximum, and becomes 32767.
        // Clamping comes before the cast because converting an out-of-range float to int16_t is
        // undefined.
        const auto s = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
        std::memcpy(out + i * 2, &s, 2);
    }
    return frames;
}
