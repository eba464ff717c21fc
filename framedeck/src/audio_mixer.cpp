/*
 * Forwards the mixer's calls to a private object, created and deleted with it, that holds the
 * window, rate, channels and format. A mix goes from begin() with its range, through writers
 * fetched by key, to the buffer from end(). Apart from that, a free function measures the peak of
 * one delivered frame.
 */
#include "audio_mixer.h"

#include "audio_mixer_private.h"
#include "ff_tools.h"
#include "pcm_writer.h"
#include "sample_mixing.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace ff {

AudioMixer::AudioMixer(int rate, int channels, SampleFormat format)
    : d_(new AudioMixerPrivate(rate, channels, format)) {}

AudioMixer::~AudioMixer() {
    delete d_;
}

void AudioMixer::begin(const Range& range) {
    d_->begin(range);
}

std::shared_ptr<PcmWriterBase> AudioMixer::getBuffer(void* key) {
    return d_->writer(key);
}

std::shared_ptr<PcmBuffer> AudioMixer::end() {
    return d_->end();
}

const Range& AudioMixer::range() const {
    return d_->window;
}

// Pass null for a value that is not wanted.
void AudioMixer::getFormat(int* rate, int* channels, SampleFormat* format) const {
    if (rate) *rate = d_->rate;
    if (channels) *channels = d_->channels;
    if (format) *format = d_->format;
}

int getAudioPeak(std::shared_ptr<AFrameCtx> frame, int scale) {
    if (!frame) return 0;
    // A planar frame is measured in the packed format of its samples (its first plane holds one channel).
    int packed = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format));
    SDL_AudioFormat format = get_sdl_audio_fmt(avsamplefmt_to_samplefmt(packed));
    // For planar frames only the first channel counts towards the peak.
    const uint8_t* data = frame->planar ? frame->data[0] : frame->buffer;
    int32_t len = frame->planar ? frame->linesize[0] : frame->buffer_size;
    // A frame without samples reads as silence, like a null one.
    if (!data || len <= 0) return 0;
    return static_cast<int>(Audio_Volume_Peak(format, data, static_cast<uint32_t>(len), scale));
}

}  // namespace ff
