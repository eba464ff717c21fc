/*
 * Queues one source's interleaved PCM in a FIFO and mixes it into the mixer's output a window at a
 * time. write checks the frame's layout, appends its samples and calls merge, which takes at most
 * the mixer's needed count and leaves the rest queued. The mixer's needed and out must be set for
 * the window beforehand.
 */
#include "pcm_writer.h"

#include <cstring>

#include "audio_mixer_private.h"
#include "sample_mixing.h"
#include "utils/logger.h"
#include "zx_frame_pool.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/samplefmt.h>
}

namespace ff {

PcmWriter::PcmWriter(AudioMixerPrivate* mixer) : mixer_(mixer) {}

PcmWriter::~PcmWriter() {
    if (fifo_) av_audio_fifo_free(fifo_);
}

void PcmWriter::reset() {
    if (fifo_) av_audio_fifo_reset(fifo_);
}

int PcmWriter::pending() const {
    return fifo_ ? av_audio_fifo_size(fifo_) : 0;
}

bool PcmWriter::write(std::shared_ptr<AFrameCtx> frame, int volume) {
    if (!frame || !mixer_) return false;
    // The merge reads the FIFO in the mixer's layout; a frame in another layout would be read out of bounds.
    if (frame->format != mixer_->av_format || frame->channels != mixer_->channels || frame->planar) {
        TOLK_LOG("zx", tolk::TOLK_ERROR,
                 "\"pcm writer: frame format %d/%d channels differs from the mixer's %d/%d\"\n",
                 frame->format, frame->channels, mixer_->av_format, mixer_->channels);
        return false;
    }
    // Made on the first accepted frame; 1024 is just the starting size, as av_audio_fifo_write
    // grows the FIFO when required.
    if (!fifo_) {
        fifo_ = av_audio_fifo_alloc(static_cast<AVSampleFormat>(frame->format), frame->channels, 1024);
        if (!fifo_) return false;
    }
    // A frame without samples still reaches merge, so what earlier windows left over is mixed.
    if (frame->nb_samples > 0 && frame->data[0]) {
        void* planes[8];
        for (int i = 0; i < 8; ++i)
            planes[i] = frame->data[i];
        if (av_audio_fifo_write(fifo_, planes, frame->nb_samples) < 0) return false;
    }
    return merge(volume);
}

bool PcmWriter::merge(int volume) {
    if (!fifo_ || av_audio_fifo_size(fifo_) == 0) return false;
    const int needed = mixer_->needed;
    if (needed < 1) {
        TOLK_LOG("zx", tolk::TOLK_ERROR, "\"***ERROR***  need_samples <= 0, must call 'begin()'\"\n");
        return false;
    }
    const AVSampleFormat fmt = static_cast<AVSampleFormat>(mixer_->av_format);
    // Alignment 1 means no padding: 1024 samples of 16-bit stereo give 1024 * 2 * 2 = 4096 bytes.
    int bytes = av_samples_get_buffer_size(nullptr, mixer_->channels, needed, fmt, 1);
    if (bytes <= 0 || !mixer_->out || !mixer_->out->data || mixer_->out->size < bytes) return false;
    auto* scratch = static_cast<uint8_t*>(zx::mempool::malloc(static_cast<uint32_t>(bytes), 16));
    if (!scratch) return false;
    memset(scratch, 0, static_cast<size_t>(bytes));
    void* planes[1] = {scratch};
    // May return fewer than needed: with 600 samples queued for a window of 1024, only the first
    // 600 positions of the output are mixed.
    int got = av_audio_fifo_read(fifo_, planes, needed);
    if (got > 0) {
        int got_bytes = av_samples_get_buffer_size(nullptr, mixer_->channels, got, fmt, 1);
        SDL_MixAudioFormat(mixer_->out->data, scratch, get_sdl_audio_fmt(mixer_->format),
                           static_cast<uint32_t>(got_bytes), volume);
    }
    zx::mempool::free(scratch);
    return true;
}

}  // namespace ff
