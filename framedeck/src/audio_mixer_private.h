#pragma once

#include <memory>
#include <unordered_map>

#include "ff_codes.h"
#include "pcm_buffer.h"

namespace ff {

class PcmWriter;

// State of an AudioMixer. Plain data used by one thread at a time.
class AudioMixerPrivate {
  public:
    AudioMixerPrivate(int rate, int channels, SampleFormat format);
    ~AudioMixerPrivate();

    void begin(const Range& range);
    std::shared_ptr<PcmWriter> writer(void* key);
    std::shared_ptr<PcmBuffer> end();
    // Empties every writer's FIFO.
    void clear();

    const int rate;
    const int channels;
    const SampleFormat format;
    // FFmpeg's code of `format` (-1 when it names none).
    const int av_format;

    std::unordered_map<void*, std::shared_ptr<PcmWriter>> writers;
    int64_t position = 0;  // samples from `base` to the end of the previous window
    Rational base;         // start of the current run of contiguous windows
    Range window;
    bool has_window = false;
    int32_t needed = 0;  // samples the current window needs; 0 outside a window
    std::shared_ptr<PcmBuffer> out;
};

}  // namespace ff
