// Format code maps, FFmpeg error texts, the picture-size policy and the scaler wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aframe_ctx.h"
#include "ff_memory.h"
#include "ff_tools.h"
#include "ffdecoder.h"
#include "vframe_ctx.h"
#include "zx_frame_pool.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace ff {
namespace {

TEST(FormatMaps, PixelFormatsByName) {
    // Codes 4 and 5 are named by their FFmpeg format, not by the old numbers 108 and 109.
    struct {
        PixelFormat code;
        const char* name;
    } cases[] = {{kPixelRgba, "rgba"},
                 {kPixelYuv420p, "yuv420p"},
                 {kPixelNv12, "nv12"},
                 {kPixelBgra64be, "bgra64be"},
                 {kPixelBgra64le, "bgra64le"}};
    for (auto& c : cases) {
        const int av = pixfmt_to_avpixfmt(c.code);
        ASSERT_GE(av, 0) << c.name;
        EXPECT_STREQ(av_get_pix_fmt_name(static_cast<AVPixelFormat>(av)), c.name);
        EXPECT_EQ(avpixfmt_to_pixfmt(av), c.code);
    }
    EXPECT_EQ(pixfmt_to_avpixfmt(kPixelRgba), 26);
    EXPECT_EQ(pixfmt_to_avpixfmt(kPixelYuv420p), 0);
    EXPECT_EQ(pixfmt_to_avpixfmt(kPixelNv12), 23);
    EXPECT_EQ(pixfmt_to_avpixfmt(kPixelNone), -1);
    EXPECT_EQ(pixfmt_to_avpixfmt(static_cast<PixelFormat>(6)), -1);
    EXPECT_EQ(pixfmt_to_avpixfmt(kPixelSeekOnly), -1);
    EXPECT_EQ(avpixfmt_to_pixfmt(28), kPixelNone);  // BGRA is not a code of the interface
    EXPECT_EQ(avpixfmt_to_pixfmt(-1), kPixelNone);
}

TEST(FormatMaps, SampleFormatsAreFfmpegCodesPlusOne) {
    EXPECT_EQ(samplefmt_to_avsamplefmt(kSampleU8), AV_SAMPLE_FMT_U8);
    EXPECT_EQ(samplefmt_to_avsamplefmt(kSampleS16), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(samplefmt_to_avsamplefmt(kSampleS32), AV_SAMPLE_FMT_S32);
    EXPECT_EQ(samplefmt_to_avsamplefmt(kSampleFlt), AV_SAMPLE_FMT_FLT);
    EXPECT_EQ(samplefmt_to_avsamplefmt(kSampleNone), -1);
    EXPECT_EQ(samplefmt_to_avsamplefmt(kSampleSeekOnly), -1);
    for (int av = 0; av <= 3; ++av)
        EXPECT_EQ(avsamplefmt_to_samplefmt(av), av + 1);
    EXPECT_EQ(avsamplefmt_to_samplefmt(AV_SAMPLE_FMT_S16P), kSampleNone);
    EXPECT_EQ(avsamplefmt_to_samplefmt(-1), kSampleNone);
}

TEST(FfmpegError, TextsRotateThroughTenBuffers) {
    const char* first = ffmpeg_error(AVERROR_EOF);
    EXPECT_STREQ(first, "End of file");
    std::vector<const char*> seen{first};
    for (int i = 0; i < 9; ++i)
        seen.push_back(ffmpeg_error(AVERROR(EAGAIN)));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], first);
    EXPECT_STREQ(first, "End of file");  // still valid after nine further calls
    const char* eleventh = ffmpeg_error(AVERROR(ENOMEM));
    EXPECT_EQ(eleventh, first);
    EXPECT_STREQ(first, "Cannot allocate memory");
}

TEST(ImageDivider, ResolutionClassesAndExportSize) {
    // Mode 2 without an export size: no reduction. (First in this process, before any setExportMVSize.)
    EXPECT_EQ(getImageDivider(kMemoryByExportSize, 3840, 2160), 1);

    EXPECT_EQ(getImageDivider(kMemoryByResolution, 3840, 2160), 4);
    EXPECT_EQ(getImageDivider(kMemoryByResolution, 1920, 1080), 2);
    EXPECT_EQ(getImageDivider(kMemoryByResolution, 1919, 1080), 1);
    EXPECT_EQ(getImageDivider(kMemoryByResolution, 1280, 720), 1);
    EXPECT_EQ(getImageDivider(static_cast<MemoryMode>(7), 3840, 2160), 1);

    setExportMVSize(1280, 720);
    EXPECT_EQ(g_w_h_multi.load(), 1280 * 720);
    EXPECT_EQ(getImageDivider(kMemoryByExportSize, 3840, 2160), 9);
    EXPECT_EQ(getImageDivider(kMemoryByExportSize, 1280, 720), 1);
    EXPECT_EQ(getImageDivider(kMemoryByExportSize, 1280, 721), 1);  // ratio below 2
    EXPECT_EQ(getImageDivider(kMemoryByExportSize, 1920, 1080), 2);
    setExportMVSize(0, 0);
    EXPECT_EQ(getImageDivider(kMemoryByExportSize, 3840, 2160), 1);
}

TEST(Scaler, ConvertsASliceAndIgnoresBadHandles) {
    swsDestroy(nullptr);
    swsConvert(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr);

    // A bad format gives a handle without context, which converts nothing.
    void* bad = swsNew(kPixelNone, kPixelRgba, 16, 16, 16, 16);
    ASSERT_NE(bad, nullptr);
    swsConvert(bad, nullptr, nullptr, 0, 16, nullptr, nullptr);
    swsDestroy(bad);

    const int w = 32, h = 16;
    int src_lines[4] = {};
    int dst_lines[4] = {};
    ASSERT_TRUE(imageFillLinesizes(src_lines, kPixelRgba, w));
    ASSERT_TRUE(imageFillLinesizes(dst_lines, kPixelYuv420p, w / 2));
    EXPECT_EQ(src_lines[0], w * 4);
    int unused[4] = {};
    EXPECT_FALSE(imageFillLinesizes(unused, kPixelNone, w));

    std::vector<uint8_t> src(src_lines[0] * h);
    for (size_t i = 0; i < src.size(); i += 4) {
        src[i] = 255;  // opaque red
        src[i + 1] = 0;
        src[i + 2] = 0;
        src[i + 3] = 255;
    }
    uint8_t* src_planes[4] = {};
    ASSERT_EQ(imageFillPointers(src_planes, kPixelRgba, h, src.data(), src_lines), w * 4 * h);
    std::vector<uint8_t> dst(dst_lines[0] * (h / 2) * 2);
    uint8_t* dst_planes[4] = {};
    const int size = imageFillPointers(dst_planes, kPixelYuv420p, h / 2, dst.data(), dst_lines);
    ASSERT_GT(size, 0);
    ASSERT_LE(size, static_cast<int>(dst.size()));
    uint8_t* unused_planes[4] = {};
    EXPECT_LT(imageFillPointers(unused_planes, kPixelNone, h / 2, dst.data(), dst_lines), 0);

    void* sws = swsNew(kPixelRgba, kPixelYuv420p, w, h, w / 2, h / 2);
    swsConvert(sws, src_planes, src_lines, 0, h, dst_planes, dst_lines);
    swsDestroy(sws);
    // Limited-range red: Y about 81, V about 240.
    EXPECT_NEAR(dst_planes[0][dst_lines[0] + 3], 81, 3);
    EXPECT_NEAR(dst_planes[2][1], 240, 3);
}

TEST(FrameRecords, BuffersGoBackToThePool) {
    FFDecoder::memCollection(0);  // start from an empty pool
    // Odd sizes, so that no other list of the pool is involved.
    uint8_t* picture = static_cast<uint8_t*>(mem_malloc(123457, 16));
    uint8_t* samples = static_cast<uint8_t*>(mem_malloc(98767, 16));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(samples, nullptr);
    EXPECT_TRUE(zx::mempool::is_alignment(picture, 16));
    {
        auto v = std::make_shared<VFrameCtx>();
        v->buffer = picture;
        v->buffer_size = 123457;
        auto a = std::make_shared<AFrameCtx>();
        a->buffer = samples;
        a->buffer_size = 98767;
        auto copy = v;  // shared: the buffer goes back when the last reference goes
        v.reset();
        EXPECT_EQ(copy->buffer, picture);
    }
    // Both buffers are idle in the pool now and come back for the same sizes.
    EXPECT_EQ(mem_malloc(123457, 16), picture);
    EXPECT_EQ(mem_malloc(98767, 16), samples);
    mem_free(picture);
    mem_free(samples);
    { VFrameCtx empty; }  // a record without buffer frees nothing
    EXPECT_EQ(mem_malloc(-1, 16), nullptr);
    FFDecoder::memCollection(0);
    EXPECT_EQ(zx::mempool::collection(0), 0) << "memCollection(0) released every idle buffer";
}

}  // namespace
}  // namespace ff
