/*
 * Finds out which Y'CbCr colour a decoded frame is in and converts 8-bit 4:2:0 planes from it to
 * studio BT.709. frame_colour turns the frame's tags into a YuvColour, and the YuvRecoder
 * constructor turns that into eight fixed-point coefficients by going through R'G'B' once in
 * floating point. run() then needs only integer arithmetic per sample and changes no state, so one
 * recoder serves any number of pictures of the same colour.
 */
#include "yuv_colour.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

namespace ff {

namespace {

// Players take an untagged picture this tall or taller for high definition (BT.709).
constexpr int kHighDefinitionLines = 720;
constexpr double kOne = 65536.0;  // 16.16 fixed point

// The luma weights of red and blue of a matrix.
struct LumaWeights {
    double kr = 0;
    double kb = 0;
};

// Also serves as the test for a usable tag: a code without weights here makes frame_colour choose
// by height, so a new case changes both.
std::optional<LumaWeights> weights_of(int colorspace) {
    switch (colorspace) {
        case AVCOL_SPC_BT709:
            return LumaWeights{0.2126, 0.0722};
        case AVCOL_SPC_FCC:
            return LumaWeights{0.30, 0.11};
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return LumaWeights{0.299, 0.114};
        case AVCOL_SPC_SMPTE240M:
            return LumaWeights{0.212, 0.087};
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return LumaWeights{0.2627, 0.0593};
        default:
            return std::nullopt;
    }
}

using Matrix = double[3][3];

// R'G'B' -> (Y', Pb, Pr) with Y' in 0..1 and Pb, Pr in -0.5..0.5.
void to_ypbpr(const LumaWeights& w, Matrix m) {
    // The three weights add up to 1, which is why green need not be stored.
    const double kg = 1 - w.kr - w.kb;
    const double pb = 2 * (1 - w.kb);
    const double pr = 2 * (1 - w.kr);
    const double rows[3][3] = {
        {w.kr, kg, w.kb},
        {-w.kr / pb, -kg / pb, (1 - w.kb) / pb},
        {(1 - w.kr) / pr, -kg / pr, -w.kb / pr},
    };
    std::copy(&rows[0][0], &rows[0][0] + 9, &m[0][0]);
}

// (Y', Pb, Pr) -> R'G'B'.
void from_ypbpr(const LumaWeights& w, Matrix m) {
    const double kg = 1 - w.kr - w.kb;
    const double pb = 2 * (1 - w.kb);
    const double pr = 2 * (1 - w.kr);
    const double rows[3][3] = {
        {1, 0, pr},
        {1, -pb * w.kb / kg, -pr * w.kr / kg},
        {1, pb, 0},
    };
    std::copy(&rows[0][0], &rows[0][0] + 9, &m[0][0]);
}

// Rounds to the nearest step, also for negative values: 219 / 255 becomes 56284.
int32_t fixed(double v) {
    return static_cast<int32_t>(std::lround(v * kOne));
}

// Conversion can leave the byte range for strong colours; a plain cast would wrap them round to
// the opposite end.
uint8_t clamp_byte(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

YuvColour studio_bt709() {
    return YuvColour{AVCOL_SPC_BT709, false};
}

std::optional<YuvColour> frame_colour(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Fewer than three components means no chroma. The flags drop formats whose samples are not
    // directly Y'CbCr, such as palette indexes or handles of hardware surfaces.
    if (desc == nullptr || desc->nb_components < 3 ||
        (desc->flags &
         (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER)) != 0)
        return std::nullopt;
    YuvColour colour;
    colour.colorspace = frame.colorspace;
    // An untagged frame of 576 lines becomes SMPTE170M and one of exactly 720 lines BT709.
    if (!weights_of(colour.colorspace))
        colour.colorspace = frame.height < kHighDefinitionLines ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
    // A yuvj format implies full range even without the range tag; it is recognised by
    // plain_yuv_format changing it.
    colour.full_range = frame.color_range == AVCOL_RANGE_JPEG || plain_yuv_format(format) != format;
    return colour;
}

int plain_yuv_format(int format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            return AV_PIX_FMT_YUV411P;
        default:
            return format;
    }
}

// A colour without known weights is taken for BT.709, which leaves only the range to convert.
YuvRecoder::YuvRecoder(const YuvColour& from) {
    const LumaWeights source = weights_of(from.colorspace).value_or(LumaWeights{0.2126, 0.0722});
    const LumaWeights target{0.2126, 0.0722};
    Matrix decode;
    Matrix encode;
    from_ypbpr(source, decode);
    to_ypbpr(target, encode);
    // Target (Y', Pb, Pr) from source (Y', Pb, Pr). Luma moves by chroma alone and chroma depends on
    // chroma alone: both matrices keep Y' = 1 for white and Pb = Pr = 0 for every grey.
    Matrix m = {};
    // The product encode * decode: the source is decoded to R'G'B' first and then encoded with the
    // target weights.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k)
                m[r][c] += encode[r][k] * decode[k][c];
        }
    }
    // Studio luma spans 16 to 235, which is 219 steps, and studio chroma 224 steps around 128.
    // Full range uses 255 for both and has its black at 0.
    const double y_in = from.full_range ? 255.0 : 219.0;
    const double c_in = from.full_range ? 255.0 : 224.0;
    const double y_black = from.full_range ? 0.0 : 16.0;
    y_gain_ = fixed(219.0 / y_in);
    y_cb_ = fixed(219.0 * m[0][1] / c_in);
    y_cr_ = fixed(219.0 * m[0][2] / c_in);
    // The added 0.5 makes the later shift round to nearest. Full-range black gives 16.5 and so 16;
    // white gives 56284 * 255 plus the offset, which shifts down to 235. For a studio source the
    // offset is just the 0.5.
    y_offset_ = fixed(16.0 - 219.0 / y_in * y_black + 0.5);
    cb_cb_ = fixed(224.0 * m[1][1] / c_in);
    cb_cr_ = fixed(224.0 * m[1][2] / c_in);
    cr_cb_ = fixed(224.0 * m[2][1] / c_in);
    cr_cr_ = fixed(224.0 * m[2][2] / c_in);
}

void YuvRecoder::run(const Yuv420Planes& src, const Yuv420Planes& dst, int width, int height) const {
    // Odd sizes round up so that the last column and row have chroma: a width of 5 has 3 chroma
    // samples, the last covering one luma column.
    const int chroma_width = (width + 1) / 2;
    const int chroma_height = (height + 1) / 2;
    // Puts the centre of 128 back and adds half a step for rounding, so neutral chroma comes out
    // as exactly 128.
    constexpr int32_t kChromaOffset = 128 * 65536 + 32768;
    for (int cy = 0; cy < chroma_height; ++cy) {
        const int rows = std::min(2, height - 2 * cy);
        const uint8_t* su = src.u + static_cast<ptrdiff_t>(cy) * src.c_stride;
        const uint8_t* sv = src.v + static_cast<ptrdiff_t>(cy) * src.c_stride;
        uint8_t* du = dst.u + static_cast<ptrdiff_t>(cy) * dst.c_stride;
        uint8_t* dv = dst.v + static_cast<ptrdiff_t>(cy) * dst.c_stride;
        for (int cx = 0; cx < chroma_width; ++cx) {
            // Both chroma samples are read before anything of the block is written, which is what
            // allows converting in place.
            const int32_t cb = su[cx * src.c_step] - 128;
            const int32_t cr = sv[cx * src.c_step] - 128;
            // The chroma part is the same for the whole block, so it is computed once. It already
            // holds the offset and the rounding half.
            const int32_t luma_shift = y_cb_ * cb + y_cr_ * cr + y_offset_;
            const int columns = std::min(2, width - 2 * cx);
            for (int r = 0; r < rows; ++r) {
                const ptrdiff_t line = static_cast<ptrdiff_t>(2 * cy + r);
                const uint8_t* sy = src.y + line * src.y_stride + 2 * cx;
                uint8_t* dy = dst.y + line * dst.y_stride + 2 * cx;
                for (int c = 0; c < columns; ++c)
                    dy[c] = clamp_byte((y_gain_ * sy[c] + luma_shift) >> 16);
            }
            du[cx * dst.c_step] = clamp_byte((cb_cb_ * cb + cb_cr_ * cr + kChromaOffset) >> 16);
            dv[cx * dst.c_step] = clamp_byte((cr_cb_ * cb + cr_cr_ * cr + kChromaOffset) >> 16);
        }
    }
}

}  // namespace ff
