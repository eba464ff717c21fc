/*
 * Translates the interface's pixel and sample format codes to FFmpeg's and back, and builds
 * scaling and image layout on that translation. Both directions scan the same pair table, so one
 * new row extends them together. setExportMVSize leaves a process-wide size that getImageDivider
 * later weighs a picture against. A scaler handle goes from swsNew through its swsConvert calls to
 * swsDestroy, which frees the context and the handle.
 */
#include "ff_tools.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace ff {

namespace {

// Codes 4 and 5 were FFmpeg 4.2's formats 108 and 109; newer FFmpeg renumbered the table, so the
// formats are named here instead of numbered.
struct PixelPair {
    PixelFormat code;
    AVPixelFormat av;
};
constexpr PixelPair kPixelPairs[] = {
    {kPixelRgba, AV_PIX_FMT_RGBA},         {kPixelYuv420p, AV_PIX_FMT_YUV420P},
    {kPixelNv12, AV_PIX_FMT_NV12},         {kPixelBgra64be, AV_PIX_FMT_BGRA64BE},
    {kPixelBgra64le, AV_PIX_FMT_BGRA64LE},
};

struct SamplePair {
    SampleFormat code;
    AVSampleFormat av;
};
// Packed formats only: a planar one such as AV_SAMPLE_FMT_FLTP has no row and maps to kSampleNone.
constexpr SamplePair kSamplePairs[] = {
    {kSampleU8, AV_SAMPLE_FMT_U8},
    {kSampleS16, AV_SAMPLE_FMT_S16},
    {kSampleS32, AV_SAMPLE_FMT_S32},
    {kSampleFlt, AV_SAMPLE_FMT_FLT},
};

struct ScalerHandle {
    SwsContext* ctx = nullptr;
    int src_width = 0;
    int src_height = 0;
    int dst_width = 0;
    int dst_height = 0;
    // AVPixelFormat values, kept as int so that -1 can mark a code without a row in kPixelPairs.
    int src_fmt = -1;
    int dst_fmt = -1;
};

constexpr int kErrorBuffers = 10;
constexpr int kErrorBufferSize = 512;
char g_error_text[kErrorBuffers][kErrorBufferSize];
// Atomic so that concurrent callers pick buffers without a data race on the counter itself.
std::atomic<unsigned> g_error_counter{0};

}  // namespace

std::atomic<int32_t> g_export_width{0};
std::atomic<int32_t> g_export_height{0};
std::atomic<int32_t> g_w_h_multi{0};

int pixfmt_to_avpixfmt(PixelFormat fmt) {
    for (const PixelPair& p : kPixelPairs) {
        if (p.code == fmt) return p.av;
    }
    return -1;
}

PixelFormat avpixfmt_to_pixfmt(int av_fmt) {
    for (const PixelPair& p : kPixelPairs) {
        if (p.av == av_fmt) return p.code;
    }
    return kPixelNone;
}

int samplefmt_to_avsamplefmt(SampleFormat fmt) {
    for (const SamplePair& p : kSamplePairs) {
        if (p.code == fmt) return p.av;
    }
    return -1;
}

SampleFormat avsamplefmt_to_samplefmt(int av_fmt) {
    for (const SamplePair& p : kSamplePairs) {
        if (p.av == av_fmt) return p.code;
    }
    return kSampleNone;
}

const char* ffmpeg_error(int err) {
    // fetch_add returns the count before the increment, so counts 9, 10 and 11 pick buffers 9, 0
    // and 1.
    char* buf = g_error_text[g_error_counter.fetch_add(1, std::memory_order_relaxed) % kErrorBuffers];
    // The result can be ignored: for a code it does not know, av_strerror still writes a generic
    // text.
    av_strerror(err, buf, kErrorBufferSize);
    return buf;
}

void setExportMVSize(int width, int height) {
    // Three separate stores, not one update. getImageDivider loads just the product, so it cannot
    // pair the width of one call with the height of another.
    g_export_width.store(width, std::memory_order_relaxed);
    g_export_height.store(height, std::memory_order_relaxed);
    // The product wraps as a 32-bit value.
    g_w_h_multi.store(static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height)),
                      std::memory_order_relaxed);
}

int getImageDivider(MemoryMode mode, int width, int height) {
    const int32_t area = static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    if (mode == kMemoryByExportSize) {
        const int32_t multi = g_w_h_multi.load(std::memory_order_relaxed);
        // A product below 1, as before the first setExportMVSize, means no limit and also keeps
        // zero out of the division.
        if (multi >= 1 && area > multi) {
            // The ratio of areas, not of widths, rounded to nearest: 3840x2160 against an export
            // size of 1920x1080 gives 4, while a ratio of 1.4 gives 1.
            const int d = static_cast<int>(static_cast<double>(area) / multi + 0.5);
            return d < 2 ? 1 : d;
        }
        return 1;
    }
    if (mode == kMemoryByResolution) {
        // Areas are compared, so a portrait 2160x3840 picture gets 4 just like a landscape one.
        if (area >= 3840 * 2160) return 4;
        if (area >= 1920 * 1080) return 2;
        return 1;
    }
    return 1;
}

void* swsNew(PixelFormat src_fmt, PixelFormat dst_fmt, int src_width, int src_height, int dst_width,
             int dst_height) {
    auto* h = new ScalerHandle;
    h->src_width = src_width;
    h->src_height = src_height;
    h->dst_width = dst_width;
    h->dst_height = dst_height;
    h->src_fmt = pixfmt_to_avpixfmt(src_fmt);
    h->dst_fmt = pixfmt_to_avpixfmt(dst_fmt);
    // FFmpeg's scaler asserts (aborts the process) on an unknown format, so an unknown format or an
    // empty size leaves the handle without context, as a failed creation would.
    if (h->src_fmt < 0 || h->dst_fmt < 0 || src_width <= 0 || src_height <= 0 || dst_width <= 0 ||
        dst_height <= 0) {
        return h;
    }
    // With no context passed in there is nothing to reuse, so each handle gets a context of its
    // own.
    h->ctx = sws_getCachedContext(nullptr, src_width, src_height, static_cast<AVPixelFormat>(h->src_fmt),
                                  dst_width, dst_height, static_cast<AVPixelFormat>(h->dst_fmt), SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
    return h;
}

void swsDestroy(void* handle) {
    if (handle == nullptr) return;
    auto* h = static_cast<ScalerHandle*>(handle);
    // sws_freeContext accepts null, so a handle that never got a context is released the same way.
    sws_freeContext(h->ctx);
    delete h;
}

void swsConvert(void* handle, const uint8_t* const src[], const int src_stride[], int slice_y, int slice_h,
                uint8_t* const dst[], const int dst_stride[]) {
    auto* h = static_cast<ScalerHandle*>(handle);
    if (h == nullptr || h->ctx == nullptr) return;
    sws_scale(h->ctx, src, src_stride, slice_y, slice_h, dst, dst_stride);
}

bool imageFillLinesizes(int* linesizes, PixelFormat fmt, int width) {
    // A code without a row arrives as -1, AV_PIX_FMT_NONE, which FFmpeg answers with a negative
    // error, hence false.
    return av_image_fill_linesizes(linesizes, static_cast<AVPixelFormat>(pixfmt_to_avpixfmt(fmt)), width) >=
           0;
}

int imageFillPointers(uint8_t** data, PixelFormat fmt, int height, uint8_t* buffer, const int* linesizes) {
    // Sets plane pointers into the caller's buffer and copies no pixels; the result is the image
    // size in bytes, or negative on error.
    return av_image_fill_pointers(data, static_cast<AVPixelFormat>(pixfmt_to_avpixfmt(fmt)), height, buffer,
                                  linesizes);
}

uint64_t default_channel_mask(int channels) {
    AVChannelLayout def{};
    av_channel_layout_default(&def, channels);
    // The union holds a mask only in native order, so the order is checked first; two channels
    // give stereo, mask 3.
    const uint64_t mask = def.order == AV_CHANNEL_ORDER_NATIVE ? def.u.mask : 0;
    av_channel_layout_uninit(&def);
    return mask;
}

}  // namespace ff
