#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

// Changes the tempo of a stream of interleaved signed 16-bit samples without changing its pitch, through
// one SoundTouch processor. The processor works on floats (Debian's build), so samples are converted on
// the way in (x / 32768) and back on the way out (rounded, clamped). Counts are frames. No lock: one
// thread (the export thread) uses a controller.
class SoundTouchController {
  public:
    SoundTouchController(int32_t sample_rate, int32_t channels, int32_t tempo_percent);
    ~SoundTouchController();

    SoundTouchController(const SoundTouchController&) = delete;
    SoundTouchController& operator=(const SoundTouchController&) = delete;

    // Replaces the processor (dropping what it held) by one at tempo_percent / 100. Settings the processor
    // cannot take (rate <= 0, channels outside 1..15, tempo <= 0) leave no processor (logged once): pushes
    // are ignored and reads answer 0.
    void Reset(int32_t tempo_percent);

    // Feeds frames x channels samples from bytes.
    void PushSamples(const uint8_t* bytes, uint32_t frames);
    // Writes at most max_frames ready frames to out; returns how many (0 without a processor).
    uint32_t ReadSamples(uint8_t* out, uint32_t max_frames);

    int32_t sample_rate() const { return sample_rate_; }
    int32_t channels() const { return channels_; }
    int32_t tempo() const { return tempo_; }
    bool has_processor() const { return processor_ != nullptr; }

  private:
    int32_t sample_rate_;
    int32_t channels_;
    int32_t tempo_ = 100;
    std::unique_ptr<soundtouch::SoundTouch> processor_;
    std::vector<float> scratch_;
};
