#include "picture_blocks.h"

#include <sys/mman.h>

#include <cstdint>

#include "zx_frame_pool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace ff {

namespace {

// Alignment of every plane's start, and the slack after every plane that decoders may read past a line's end:
// FFmpeg's own pool gives each plane 16 bytes plus its stride alignment (at most 64).
constexpr size_t kPlaneAlignment = 64;
constexpr size_t kPlaneSlack = 16 + kPlaneAlignment - 1;

size_t round_up(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

// opaque is the pool block the picture's buffer lies in.
void release_block(void* opaque, uint8_t*) {
    zx::mempool::free(opaque);
}

// Advises the kernel to back the block's whole large pages with large pages. Only pages not touched yet
// change (a block fresh from the system); a block the pool hands out again keeps what it has.
void advise_large_pages(void* block, size_t bytes) {
    const auto address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = round_up(address, PictureBlocks::kLargePage);
    const uintptr_t end = (address + bytes) / PictureBlocks::kLargePage * PictureBlocks::kLargePage;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace

int PictureBlocks::get_buffer2(AVCodecContext* ctx, AVFrame* frame, int flags) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (ctx->codec_type != AVMEDIA_TYPE_VIDEO || desc == nullptr ||
        (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) != 0 || frame->width <= 0 ||
        frame->height <= 0)
        return avcodec_default_get_buffer2(ctx, frame, flags);

    // The size and line sizes FFmpeg's own allocator gives the codec: its aligned dimensions, and the width
    // widened until every line size is a multiple of the plane's alignment.
    int width = frame->width;
    int height = frame->height;
    int line_align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(ctx, &width, &height, line_align);
    int linesize[4] = {};
    for (int tries = 0;; ++tries) {
        if (tries == 32 || av_image_fill_linesizes(linesize, format, width) < 0)
            return avcodec_default_get_buffer2(ctx, frame, flags);
        bool aligned = true;
        for (int i = 0; i < 4; ++i)
            if (line_align[i] > 0 && linesize[i] % line_align[i] != 0) aligned = false;
        if (aligned) break;
        width += width & ~(width - 1);
    }
    const ptrdiff_t lines[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
    size_t plane_bytes[4] = {};
    if (av_image_fill_plane_sizes(plane_bytes, format, height, lines) < 0)
        return avcodec_default_get_buffer2(ctx, frame, flags);

    size_t offsets[4] = {};
    size_t total = 0;
    for (int i = 0; i < 4 && plane_bytes[i] > 0; ++i) {
        offsets[i] = round_up(total, kPlaneAlignment);
        total = offsets[i] + plane_bytes[i] + kPlaneSlack;
    }
    if (total < kMinimumBytes) return avcodec_default_get_buffer2(ctx, frame, flags);

    // A block the pool hands out again keeps the alignment it was made with, which may be less.
    const size_t request = total + kPlaneAlignment - 1;
    if (request > UINT32_MAX) return avcodec_default_get_buffer2(ctx, frame, flags);
    void* memory = zx::mempool::malloc(static_cast<uint32_t>(request), kPlaneAlignment);
    if (memory == nullptr) return AVERROR(ENOMEM);
    advise_large_pages(memory, request);
    auto* block = reinterpret_cast<uint8_t*>(round_up(reinterpret_cast<uintptr_t>(memory), kPlaneAlignment));
    frame->buf[0] = av_buffer_create(block, total, release_block, memory, 0);
    if (frame->buf[0] == nullptr) {
        zx::mempool::free(memory);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        const bool used = i < 4 && plane_bytes[i] > 0;
        frame->data[i] = used ? block + offsets[i] : nullptr;
        frame->linesize[i] = used ? linesize[i] : 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

}  // namespace ff
