// Pictures keep the source's colours whatever matrix and range the source is in: YUV pictures come out in
// studio BT.709 (what the media core's YUV program reads), RGB pictures are converted with the source's own
// matrix and range. Each row is a clip of four flat colours made from RGB by the ffmpeg command line with
// that row's matrix and range (lossless, so the YUV samples are exactly what the matrix gives).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ffdecoder.h"
#include "media_fixture.h"
#include "movie_info.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

struct Rgb {
    int r, g, b;
};

// The four quadrants, left to right and top to bottom: the green and yellow that show a matrix mix-up most,
// a purple and a grey (which no matrix changes).
constexpr std::array<Rgb, 4> kQuadrants = {{{0, 200, 0}, {200, 200, 0}, {150, 40, 180}, {128, 128, 128}}};

struct ColourCase {
    const char* name;
    int width;
    int height;
    const char* matrix;  // the scale filter's out_color_matrix
    const char* range;   // its out_range
    const char* tags;    // output options that tag the stream; "" leaves it untagged
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

// The clip: the quadrants as RGB, turned into Y'CbCr by the row's matrix and range, encoded losslessly.
bool make_clip(const ColourCase& c, const std::string& path) {
    const int w = c.width / 2;
    const int h = c.height / 2;
    std::string graph;
    for (size_t i = 0; i < kQuadrants.size(); ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", kQuadrants[i].r, kQuadrants[i].g,
                      kQuadrants[i].b);
        graph += "color=c=" + std::string(colour) + ":s=" + std::to_string(w) + "x" + std::to_string(h) +
                 ":d=1,format=rgb24[q" + std::to_string(i) + "];";
    }
    graph += "[q0][q1]hstack[top];[q2][q3]hstack[bottom];[top][bottom]vstack,scale=out_color_matrix=" +
             std::string(c.matrix) + ":out_range=" + c.range + ",format=yuv420p[v]";
    return fdtest::ffmpeg("-filter_complex " + fdtest::shell_quote(graph) +
                          " -map [v] -frames:v 1 -c:v libx264 -qp 0 " + c.tags + " " +
                          fdtest::shell_quote(path));
}

// The studio BT.709 reading of a Y'CbCr sample, as the media core's YUV program reads it.
Rgb bt709_studio(int y, int u, int v) {
    const double yn = (y - 16) / 219.0;
    const double un = (u - 128) / 224.0;
    const double vn = (v - 128) / 224.0;
    auto byte = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return {byte(yn + 1.5748 * vn), byte(yn - 0.187324 * un - 0.468124 * vn), byte(yn + 1.8556 * un)};
}

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), the source has (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

// The centre of quadrant q of a picture, as RGB: read from RGBA, or through the BT.709 studio reading.
Rgb centre_of(const ff::VFrameCtx& pic, size_t q) {
    const int x = (q % 2 == 0 ? 1 : 3) * pic.width / 4;
    const int y = (q < 2 ? 1 : 3) * pic.height / 4;
    const uint8_t* row = pic.data[0] + static_cast<ptrdiff_t>(y) * pic.linesize[0];
    if (pic.format == AV_PIX_FMT_RGBA) return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
    const ptrdiff_t chroma = static_cast<ptrdiff_t>(y / 2) * pic.linesize[1];
    if (pic.format == AV_PIX_FMT_NV12)
        return bt709_studio(row[x], pic.data[1][chroma + x / 2 * 2], pic.data[1][chroma + x / 2 * 2 + 1]);
    return bt709_studio(row[x], pic.data[1][chroma + x / 2], pic.data[2][chroma + x / 2]);
}

class DecoderColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(DecoderColour, EveryFormatAndSizeShowsTheSourceColours) {
    const ColourCase& c = GetParam();
    fdtest::TempDir tmp;
    const std::string path = tmp.file(std::string(c.name) + ".mp4");
    ASSERT_TRUE(make_clip(c, path));
    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    // Full size and halved (the scaler's other road), in each format the host asks for.
    for (const int divider : {1, 2}) {
        for (const ff::PixelFormat fmt : {ff::kPixelYuv420p, ff::kPixelNv12, ff::kPixelRgba}) {
            SCOPED_TRACE(::testing::Message() << "format " << fmt << ", divider " << divider);
            const auto pic = dec.getVideoFrame({ff::Rational{0, 1}, fmt, divider, nullptr});
            ASSERT_TRUE(pic);
            for (size_t q = 0; q < kQuadrants.size(); ++q)
                EXPECT_TRUE(near(centre_of(*pic, q), kQuadrants[q], 3)) << "quadrant " << q;
        }
    }
    // The thumbnail the host makes for tiles and slices (scaled several times down by the fast scaler, whose
    // reduced precision costs a step or two more).
    ff::RequireMvImage thumbnail;
    thumbnail.max_width = 100;
    thumbnail.max_height = 80;
    thumbnail.fmt = ff::kPixelRgba;
    const auto small = ff::getMovieImage(path.c_str(), thumbnail, nullptr);
    ASSERT_TRUE(small);
    for (size_t q = 0; q < kQuadrants.size(); ++q)
        EXPECT_TRUE(near(centre_of(*small, q), kQuadrants[q], 5)) << "thumbnail quadrant " << q;
}

// Tagged rows carry their tags; untagged ones are read by their height. The 64 x 48 BT.709 row shows that a
// tag wins over the height.
INSTANTIATE_TEST_SUITE_P(
    MatricesAndRanges, DecoderColour,
    ::testing::Values(ColourCase{"smpte170m", 64, 48, "bt601", "tv", "-colorspace smpte170m -color_range tv"},
                      ColourCase{"bt470bg", 64, 48, "bt470", "tv", "-colorspace bt470bg -color_range tv"},
                      ColourCase{"smpte170m_full", 64, 48, "bt601", "pc",
                                 "-colorspace smpte170m -color_range pc"},
                      ColourCase{"bt709", 64, 48, "bt709", "tv", "-colorspace bt709 -color_range tv"},
                      ColourCase{"bt709_full", 64, 48, "bt709", "pc", "-colorspace bt709 -color_range pc"},
                      ColourCase{"bt2020", 64, 48, "bt2020", "tv", "-colorspace bt2020nc -color_range tv"},
                      ColourCase{"untagged_480", 64, 480, "bt601", "tv", ""},
                      ColourCase{"untagged_720", 96, 720, "bt709", "tv", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
