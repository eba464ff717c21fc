/*
 * Serves a decoder's audio frames from slabs shared by several frames. get_buffer2 works out one
 * stride for the planes and asks take for a block that covers them; take lends blocks in order and
 * starts a new slab when the block size changes or the slab is used up. Each lent block comes with
 * its own slab reference, so release_slab runs once the allocator and the frames have all let go.
 */
#include "audio_slabs.h"

#include <cstdint>

#include "zx_frame_pool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/samplefmt.h>
}

namespace ff {

namespace {

// The slab's buffer starts at the first aligned byte of the pool block; opaque is the block itself.
void release_slab(void* block, uint8_t*) {
    zx::mempool::free(block);
}

}  // namespace

AudioSlabs::~AudioSlabs() {
    av_buffer_unref(&slab_);
}

AVBufferRef* AudioSlabs::take(size_t bytes, unsigned char** block) {
    if (slab_ == nullptr || stride_ != bytes || used_ == count_) {
        // Drops only the allocator's reference: frames that still hold blocks keep the old slab
        // alive. slab_ becomes null here, so after a failure below the next call starts afresh.
        av_buffer_unref(&slab_);
        const size_t request = slab_request(bytes);
        if (request > UINT32_MAX) return nullptr;
        void* memory = zx::mempool::malloc(static_cast<uint32_t>(request), kAlignment);
        if (memory == nullptr) return nullptr;
        const auto address = reinterpret_cast<uintptr_t>(memory);
        auto* start = reinterpret_cast<uint8_t*>((address + kAlignment - 1) / kAlignment * kAlignment);
        const size_t count = (request - (kAlignment - 1)) / bytes;
        slab_ = av_buffer_create(start, bytes * count, release_slab, memory, 0);
        if (slab_ == nullptr) {
            // No buffer took the memory over, so release_slab will not run for it.
            zx::mempool::free(memory);
            return nullptr;
        }
        stride_ = bytes;
        used_ = 0;
        count_ = count;
    }
    // used_ advances only after this succeeds, so a failed reference costs no block.
    AVBufferRef* ref = av_buffer_ref(slab_);
    if (ref == nullptr) return nullptr;
    *block = slab_->data + stride_ * used_++;
    return ref;
}

int AudioSlabs::get_buffer2(AVCodecContext* ctx, AVFrame* frame, int flags) {
    auto* self = static_cast<AudioSlabs*>(ctx->opaque);
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = av_sample_fmt_is_planar(fmt) ? channels : 1;
    int linesize = 0;
    if (self == nullptr || frame->nb_samples <= 0 || channels <= 0 || planes > AV_NUM_DATA_POINTERS ||
        av_samples_get_buffer_size(&linesize, channels, frame->nb_samples, fmt, 0) < 0)
        return avcodec_default_get_buffer2(ctx, frame, flags);
    // The same per-plane slack as FFmpeg's own pool, each plane starting aligned.
    constexpr auto kAlign = static_cast<int64_t>(kAlignment);
    // For 1024 stereo planar float samples linesize is 4096, so stride is 4112 rounded up to 4160
    // and the block is 8320 bytes; take fits 11 of those in a slab.
    const int64_t stride = (int64_t{linesize} + 16 + kAlign - 1) / kAlign * kAlign;
    if (stride * planes > INT32_MAX) return avcodec_default_get_buffer2(ctx, frame, flags);
    unsigned char* block = nullptr;
    frame->buf[0] = self->take(static_cast<size_t>(stride * planes), &block);
    if (frame->buf[0] == nullptr) return AVERROR(ENOMEM);
    for (int i = 0; i < planes; ++i)
        frame->data[i] = block + stride * i;
    frame->linesize[0] = linesize;
    frame->extended_data = frame->data;
    return 0;
}

}  // namespace ff
