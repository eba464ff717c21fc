/*
 * Sizes one zeroed PCM buffer per time window and keeps one writer per source key. begin counts
 * samples from the start of the run, and end sets needed to 0, which closes the window, before
 * handing out the buffer. begin calls clear only when a window does not join the previous one.
 */
#include "audio_mixer_private.h"

#include <cstring>

#include "ff_rational.h"
#include "ff_tools.h"
#include "pcm_writer.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace ff {

AudioMixerPrivate::AudioMixerPrivate(int rate, int channels, SampleFormat format)
    : rate(rate), channels(channels), format(format), av_format(samplefmt_to_avsamplefmt(format)) {}

AudioMixerPrivate::~AudioMixerPrivate() {
    // Writers are shared and were built with this object's address, so one held elsewhere can
    // outlive it and must be detached first.
    for (auto& [key, w] : writers)
        w->detach();
}

void AudioMixerPrivate::clear() {
    for (auto& [key, w] : writers)
        w->reset();
}

void AudioMixerPrivate::begin(const Range& range) {
    if (!has_window || range.start != window.end) {
        clear();
        position = 0;
        base = range.start;
    }
    has_window = true;
    window = range;
    // Rounding the end against base, not each length, keeps errors from adding up: at 8000 Hz,
    // windows of 1/3 s end at 2667, 5333 and 8000 and need 2667, 2666 and 2667 samples.
    int64_t n = time_to_timestamp(range.end - base, Rational{1, rate});
    int64_t need = n - position;
    position = n;
    // A window ending at or before the previous end needs nothing: an empty buffer serves.
    needed = need > 0 && need <= INT32_MAX ? static_cast<int32_t>(need) : 0;
    int size = 0;
    if (needed > 0) {
        size =
            av_samples_get_buffer_size(nullptr, channels, needed, static_cast<AVSampleFormat>(av_format), 1);
        if (size < 0) size = 0;
    }
    if (out && out->data && out->capacity >= size) {
        out->size = size;
        memset(out->data, 0, static_cast<size_t>(size));
    } else {
        out = std::make_shared<PcmBuffer>(size);
    }
}

std::shared_ptr<PcmWriter> AudioMixerPrivate::writer(void* key) {
    std::shared_ptr<PcmWriter>& slot = writers[key];
    if (!slot) slot = std::make_shared<PcmWriter>(this);
    return slot;
}

std::shared_ptr<PcmBuffer> AudioMixerPrivate::end() {
    needed = 0;
    return out;
}

}  // namespace ff
