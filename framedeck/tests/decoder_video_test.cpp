// The decoder's pictures against the ffmpeg command line's decode of the frame that the rule picks (the last
// frame at or before the requested time's nearest timestamp), across times, backward jumps and frame
// boundaries; NV12 and RGBA against the same frames; divided sizes; stills; faults that answer empty.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "decoder_reference.h"
#include "ffdecoder.h"
#include "ffdecoder_private.h"
#include "media_fixture.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

using fdtest::VideoFrames;

// Requests around frames: on the frame's own time, just before and after it, between frames; in an order
// with backward jumps, and past the end.
std::vector<ff::Rational> request_times(const VideoFrames& v) {
    const size_t n = v.ts.size();
    const size_t picks[] = {0, 1, 2, n / 2, n / 2 + 1, 5, n - 2, n - 1, n / 3, 3, n / 2 - 4};
    std::vector<ff::Rational> times;
    for (size_t k : picks) {
        if (k >= n) continue;
        const ff::Rational t = v.time_of(k);
        times.push_back(t);
        times.push_back(t - ff::Rational{1, 1000});  // the previous frame (unless k is 0)
        times.push_back(t + ff::Rational{1, 1000});
        if (k + 1 < n) times.push_back((t + v.time_of(k + 1)) * ff::Rational{1, 2});
    }
    times.push_back(ff::Rational{0, 1});
    times.push_back(v.time_of(n - 1) + ff::Rational{1, 2});  // past the end: the last frame
    times.push_back(ff::Rational{1, 30});
    times.push_back(ff::Rational{33, 1000});
    times.push_back(ff::Rational{34, 1000});
    return times;
}

// The clips are tagged BT.709 (studio range), the colour YUV pictures are delivered in, so that the
// pictures are the command line's decode as it stands; other colours are converted (decoder_colour_test).
struct VideoCase {
    const char* name;
    // Made at test time into the temporary folder when not a fixture file.
    const char* make;
    // A fixture file whose H.264 stream is copied with its matrix tagged BT.709 (nothing else changes).
    bool retag = false;
};

class DecoderVideoReference : public ::testing::TestWithParam<VideoCase> {};

TEST_P(DecoderVideoReference, PicturesMatchTheCommandLineDecodeOfTheChosenFrame) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    std::string path = fdtest::media(GetParam().name);
    if (GetParam().make != nullptr) {
        path = tmp.file(GetParam().name);
        ASSERT_TRUE(fdtest::ffmpeg(std::string(GetParam().make) + " " + fdtest::shell_quote(path)));
    } else if (GetParam().retag) {
        path = tmp.file(GetParam().name);
        ASSERT_TRUE(fdtest::ffmpeg("-i " + fdtest::shell_quote(fdtest::media(GetParam().name)) +
                                   " -map 0:v -c copy -bsf:v h264_metadata=matrix_coefficients=1 " +
                                   fdtest::shell_quote(path)));
    }
    const VideoFrames v = fdtest::probe_video_frames(path);
    ASSERT_TRUE(v.ok()) << path;
    const std::vector<ff::Rational> times = request_times(v);
    std::set<size_t> wanted;
    for (const ff::Rational& t : times)
        wanted.insert(v.expected_index(t));
    const size_t y_size = static_cast<size_t>(v.width) * v.height;
    const size_t yuv_size = y_size + 2 * static_cast<size_t>((v.width + 1) / 2) * ((v.height + 1) / 2);
    const auto refs = fdtest::reference_frames(path, "yuv420p", yuv_size, wanted, v.ts.size());

    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    for (const ff::Rational& t : times) {
        const size_t k = v.expected_index(t);
        SCOPED_TRACE(::testing::Message() << "t=" << t.num << "/" << t.den << " frame " << k);
        ASSERT_FALSE(refs[k].empty());
        auto yuv = dec.getVideoFrame({t, ff::kPixelYuv420p, 1, nullptr});
        ASSERT_TRUE(yuv);
        EXPECT_EQ(yuv->pts, v.us_of(k));
        EXPECT_EQ(yuv->width, v.width);
        EXPECT_EQ(yuv->height, v.height);
        EXPECT_EQ(yuv->format, AV_PIX_FMT_YUV420P);
        EXPECT_TRUE(fdtest::packed(*yuv) == refs[k]);

        // NV12 of the same request: the same luma, the chroma interleaved.
        auto nv12 = dec.getVideoFrame({t, ff::kPixelNv12, 1, nullptr});
        ASSERT_TRUE(nv12);
        EXPECT_EQ(nv12->pts, yuv->pts);
        const std::vector<uint8_t> nv = fdtest::packed(*nv12);
        ASSERT_EQ(nv.size(), yuv_size);
        EXPECT_EQ(std::memcmp(nv.data(), refs[k].data(), y_size), 0);
        const size_t c = (yuv_size - y_size) / 2;
        size_t chroma_diffs = 0;
        for (size_t i = 0; i < c; ++i) {
            chroma_diffs += nv[y_size + 2 * i] != refs[k][y_size + i];
            chroma_diffs += nv[y_size + 2 * i + 1] != refs[k][y_size + c + i];
        }
        EXPECT_EQ(chroma_diffs, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecoderVideoReference,
    ::testing::Values(VideoCase{"h264_1080p.mp4", nullptr}, VideoCase{"clip.mov", nullptr, true},
                      // Starts at 1.4 s: request times are counted from the file's start.
                      VideoCase{
                          "start_offset.mkv",
                          "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 -preset "
                          "veryfast -bf 2 -g 12 -pix_fmt yuv420p -colorspace bt709 -output_ts_offset 1.4"},
                      // Long GOP: jumps land far after the key frame and decode forward.
                      VideoCase{"long_gop.mp4",
                                "-f lavfi -i testsrc2=size=320x240:rate=24:duration=4 -c:v libx264 -preset "
                                "veryfast -bf 3 -g 96 -pix_fmt yuv420p -colorspace bt709"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n) {
            if (ch == '.') ch = '_';
        }
        return n;
    });

TEST(DecoderVideo, RgbaAgreesWithTheCommandLineConversion) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media("clip.mov");
    const VideoFrames v = fdtest::probe_video_frames(path);
    ASSERT_TRUE(v.ok());
    const std::set<size_t> wanted = {0, 7, 19};
    const size_t bytes = static_cast<size_t>(v.width) * v.height * 4;
    const auto refs = fdtest::reference_frames(path, "rgba", bytes, wanted, v.ts.size());
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(fdtest::first_stream(path, ff::kStreamVideo)));
    for (size_t k : wanted) {
        auto rgba = dec.getVideoFrame({v.time_of(k), ff::kPixelRgba, 1, nullptr});
        ASSERT_TRUE(rgba);
        EXPECT_EQ(rgba->format, AV_PIX_FMT_RGBA);
        const std::vector<uint8_t> got = fdtest::packed(*rgba);
        ASSERT_EQ(got.size(), refs[k].size());
        long long sum = 0;
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const int diff = std::abs(static_cast<int>(got[i]) - refs[k][i]);
            sum += diff;
            worst = std::max(worst, diff);
        }
        EXPECT_LE(worst, 4) << "frame " << k;
        EXPECT_LT(static_cast<double>(sum) / static_cast<double>(got.size()), 0.5) << "frame " << k;
    }
}

struct DeliveredCase {
    const char* name;
    const char* make;        // ffmpeg arguments before the output file
    ff::PixelFormat shared;  // the one format the decoder delivers in (kPixelNone: none of those asked)
};

class DecoderVideoDelivered : public ::testing::TestWithParam<DeliveredCase> {};

// A picture asked in the format and size the decoder delivers is the decoder's own, not a copy; any other is
// converted into a pool buffer. Either stays as it was while the decoder moves on far past it (its cache
// and frame pool turning over several times), jumps back, and is closed: the picture keeps what it shows.
TEST_P(DecoderVideoDelivered, PicturesAreSharedOnlyAsDecodedAndOutliveTheDecoder) {
    fdtest::TempDir tmp;
    const std::string path = tmp.file(GetParam().name);
    ASSERT_TRUE(fdtest::ffmpeg(std::string(GetParam().make) + " " + fdtest::shell_quote(path)));
    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    struct Kept {
        std::shared_ptr<ff::VFrameCtx> picture;
        std::vector<uint8_t> lines;  // its content when it came
    };
    std::vector<Kept> kept;
    {
        ff::FFDecoder dec;
        ASSERT_TRUE(dec.open(s));
        for (const ff::PixelFormat fmt : {ff::kPixelYuv420p, ff::kPixelNv12, ff::kPixelRgba}) {
            SCOPED_TRACE(::testing::Message() << "format " << fmt);
            auto pic = dec.getVideoFrame({ff::Rational{0, 1}, fmt, 1, nullptr});
            ASSERT_TRUE(pic);
            const bool shared = fmt == GetParam().shared;
            EXPECT_EQ(pic->decoded != nullptr, shared);
            EXPECT_EQ(pic->buffer == nullptr, shared);
            kept.push_back({pic, fdtest::packed(*pic)});
            ASSERT_FALSE(kept.back().lines.empty());
        }
        for (int k = 1; k < 30; ++k) {
            ASSERT_TRUE(dec.getVideoFrame({ff::Rational{k, 25}, ff::kPixelYuv420p, 1, nullptr}));
            ASSERT_TRUE(dec.getVideoFrame({ff::Rational{k, 25}, ff::kPixelRgba, 1, nullptr}));
        }
        ASSERT_TRUE(dec.getVideoFrame({ff::Rational{0, 1}, ff::kPixelYuv420p, 1, nullptr}));
    }
    for (const Kept& k : kept) {
        SCOPED_TRACE(::testing::Message() << "format " << k.picture->format);
        EXPECT_TRUE(fdtest::packed(*k.picture) == k.lines);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DecoderVideoDelivered,
    ::testing::Values(DeliveredCase{"odd.mp4",
                                    "-f lavfi -i testsrc2=size=321x241:rate=25:duration=1.2 -c:v libx264 "
                                    "-preset ultrafast -pix_fmt yuv420p -colorspace bt709",
                                    ff::kPixelYuv420p},
                      // Untagged below 720 lines is BT.601: every YUV picture is converted.
                      DeliveredCase{"odd_bt601.mp4",
                                    "-f lavfi -i testsrc2=size=321x241:rate=25:duration=1.2 -c:v libx264 "
                                    "-preset ultrafast -pix_fmt yuv420p",
                                    ff::kPixelNone},
                      DeliveredCase{"chroma444.mkv",
                                    "-f lavfi -i testsrc2=size=96x70:rate=25:duration=1.2 -c:v ffv1 "
                                    "-pix_fmt yuv444p",
                                    ff::kPixelNone},
                      DeliveredCase{"palette.png",
                                    "-f lavfi -i testsrc2=size=65x47 -frames:v 1 -pix_fmt pal8",
                                    ff::kPixelNone},
                      DeliveredCase{"rgba.png", "-f lavfi -i testsrc2=size=63x45 -frames:v 1 -pix_fmt rgba",
                                    ff::kPixelRgba}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n) {
            if (ch == '.') ch = '_';
        }
        return n;
    });

struct DividerCase {
    int width;
    int height;
    int divider;
    int out_width;
    int out_height;
};

class DecoderVideoDivider : public ::testing::TestWithParam<DividerCase> {};

TEST_P(DecoderVideoDivider, DividedSizesRoundUpAndLinesAreAligned) {
    FD_REQUIRE_MEDIA();
    const DividerCase c = GetParam();
    fdtest::TempDir tmp;
    const std::string path = tmp.file("size.mp4");
    ASSERT_TRUE(fdtest::ffmpeg(
        "-f lavfi -i testsrc2=size=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
        ":rate=10:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + fdtest::shell_quote(path)));
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(fdtest::first_stream(path, ff::kStreamVideo)));
    for (ff::PixelFormat fmt : {ff::kPixelRgba, ff::kPixelNv12, ff::kPixelYuv420p}) {
        auto pic = dec.getVideoFrame({ff::Rational{1, 2}, fmt, c.divider, nullptr});
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->width, c.out_width);
        EXPECT_EQ(pic->height, c.out_height);
        EXPECT_EQ(pic->src_width, c.width);
        EXPECT_EQ(pic->src_height, c.height);
        EXPECT_EQ(pic->divider, c.divider);
        EXPECT_EQ(pic->linesize[0] % 32, 0);
        EXPECT_GE(pic->linesize[0], c.out_width * (fmt == ff::kPixelRgba ? 4 : 1));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pic->data[0]) % 16, 0u);
        EXPECT_EQ(pic->pts, 500000);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecoderVideoDivider,
                         ::testing::Values(DividerCase{1920, 1080, 2, 960, 540},
                                           DividerCase{1918, 1078, 2, 960, 540},
                                           DividerCase{1280, 720, 3, 432, 240},
                                           DividerCase{640, 360, 1, 640, 360},
                                           DividerCase{640, 360, 0, 640, 360}));

TEST(DecoderVideo, StillPictureIsConvertedOncePerFormatAndSize) {
    FD_REQUIRE_MEDIA();
    for (const char* name : {"photo.jpg", "alpha.png"}) {
        SCOPED_TRACE(name);
        const ff::StreamCtx* s = fdtest::first_stream(fdtest::media(name), ff::kStreamVideo);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->still_image);
        ff::FFDecoder dec;
        ASSERT_TRUE(dec.open(s));
        auto a = dec.getVideoFrame({ff::Rational{0, 1}, ff::kPixelRgba, 1, nullptr});
        auto b = dec.getVideoFrame({ff::Rational{5, 1}, ff::kPixelRgba, 1, nullptr});
        ASSERT_TRUE(a);
        EXPECT_EQ(a.get(), b.get());
        EXPECT_EQ(a->width, s->width);
        // Another format is made anew, never the kept picture in the wrong format.
        auto nv = dec.getVideoFrame({ff::Rational{1, 1}, ff::kPixelNv12, 1, nullptr});
        ASSERT_TRUE(nv);
        EXPECT_EQ(nv->format, AV_PIX_FMT_NV12);
        auto nv2 = dec.getVideoFrame({ff::Rational{2, 1}, ff::kPixelNv12, 1, nullptr});
        EXPECT_EQ(nv.get(), nv2.get());
        auto half = dec.getVideoFrame({ff::Rational{1, 1}, ff::kPixelNv12, 2, nullptr});
        ASSERT_TRUE(half);
        EXPECT_NE(half.get(), nv.get());
        EXPECT_EQ(half->divider, 2);
    }
}

TEST(DecoderVideo, BadRequestsAndStreamsAnswerEmptyWithOneErrorLine) {
    FD_REQUIRE_MEDIA();
    const ff::StreamCtx* s = fdtest::first_stream(fdtest::media("clip.mov"), ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    for (int fmt : {0, 6, -3}) {
        fdtest::LogCapture log;
        EXPECT_FALSE(dec.getVideoFrame({ff::Rational{1, 10}, static_cast<ff::PixelFormat>(fmt), 1, nullptr}));
        EXPECT_EQ(log.errors().size(), 1u) << fmt;
    }
    // The decoder still works afterwards.
    EXPECT_TRUE(dec.getVideoFrame({ff::Rational{1, 10}, ff::kPixelRgba, 1, nullptr}));

    // A stream record that claims a zero size.
    static ff::StreamCtx zero = *s;
    zero.width = 0;
    zero.height = 0;
    ff::FFDecoder zdec;
    ASSERT_TRUE(zdec.open(&zero));
    fdtest::LogCapture log;
    EXPECT_FALSE(zdec.getVideoFrame({ff::Rational{1, 10}, ff::kPixelRgba, 1, nullptr}));
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST(DecoderVideo, SeekOnlyMovesTheWorkerAndAnswersEmpty) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media("h264_720p.mp4");
    const VideoFrames v = fdtest::probe_video_frames(path);
    ASSERT_TRUE(v.ok());
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(fdtest::first_stream(path, ff::kStreamVideo)));
    fdtest::LogCapture log;
    EXPECT_FALSE(dec.getVideoFrame({ff::Rational{2, 1}, ff::kPixelSeekOnly, 1, nullptr}));
    EXPECT_EQ(log.count("Video: seek... pos="), 1);
    log.clear();
    // The same time again is a cache hit: nothing is decoded or sought, so nothing is logged.
    auto pic = dec.getVideoFrame({ff::Rational{2, 1}, ff::kPixelYuv420p, 1, nullptr});
    ASSERT_TRUE(pic);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(pic->pts, v.us_of(v.expected_index(ff::Rational{2, 1})));
}

TEST(DecoderVideo, StaleSerialAndClosedDecoderAnswerEmpty) {
    FD_REQUIRE_MEDIA();
    const ff::StreamCtx* s = fdtest::first_stream(fdtest::media("clip.mov"), ff::kStreamVideo);
    ff::FFDecoder dec;
    EXPECT_FALSE(dec.getVideoFrame({ff::Rational{0, 1}, ff::kPixelRgba, 1, nullptr}));  // never opened
    ASSERT_TRUE(dec.open(s));
    EXPECT_TRUE(dec.isOpened());
    EXPECT_EQ(dec.streamContex(), s);
    dec.close();
    EXPECT_FALSE(dec.isOpened());
    fdtest::LogCapture log;
    EXPECT_FALSE(dec.pri_getVideoFrame({ff::Rational{0, 1}, ff::kPixelRgba, 1, nullptr}, 0));
    EXPECT_EQ(log.count("异步取画面，已过时"), 1);
    ASSERT_TRUE(dec.reopen());
    EXPECT_TRUE(dec.getVideoFrame({ff::Rational{0, 1}, ff::kPixelRgba, 1, nullptr}));
}

}  // namespace
