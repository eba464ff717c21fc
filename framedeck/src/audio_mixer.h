#pragma once

#include <memory>

#include "aframe_ctx.h"
#include "ff_codes.h"
#include "framedeck_api.h"
#include "pcm_buffer.h"
#include "pcm_writer_base.h"

namespace ff {

class AudioMixerPrivate;

// Mixes the decoded audio of several sources into one interleaved PCM buffer per time window. Windows
// that follow one another without a gap keep an exact running sample count from the start of the run, so
// the output never drifts; each source's writer carries samples that did not fit over to the next window.
// Not thread-safe: one thread drives a mixer.
class FRAMEDECK_API AudioMixer {
  public:
    // rate in Hz, channel count and an interleaved U8, S16, S32 or FLT format.
    AudioMixer(int rate, int channels, SampleFormat format);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Opens a window. A start other than the previous window's end begins a new run and empties every
    // writer. The output buffer is reused in place when it is large enough.
    void begin(const Range& range);
    // The writer of the source `key` (any pointer), created on first use.
    std::shared_ptr<PcmWriterBase> getBuffer(void* key);
    // Closes the window and returns the mixed buffer. It stays the mixer's: the next begin may reuse it,
    // so consume or copy it first. Null before the first begin.
    std::shared_ptr<PcmBuffer> end();
    const Range& range() const;
    void getFormat(int* rate, int* channels, SampleFormat* format) const;

  private:
    AudioMixerPrivate* d_;
};

// Peak level of a decoded range, full scale = `scale` (see Audio_Volume_Peak). Planar frames are measured
// on their first plane. 0 for a null frame.
FRAMEDECK_API int getAudioPeak(std::shared_ptr<AFrameCtx> frame, int scale);

}  // namespace ff
