#pragma once

#include <cstdint>
#include <optional>

struct AVFrame;

namespace ff {

// The Y'CbCr colour of a picture: its matrix (an FFmpeg AVColorSpace code, one of those whose coefficients
// yuv_colour.cpp knows) and whether its samples use the full 0-255 range instead of the studio range.
struct YuvColour {
    int colorspace = 0;
    bool full_range = false;

    bool operator==(const YuvColour&) const = default;
};

// What every YUV picture the library hands out is in: the media core's YUV program reads BT.709 studio
// range, and so does the export.
YuvColour studio_bt709();

// The colour a decoded frame is in, from its own tags: BT.601 (smpte170m, bt470bg), BT.709, FCC, SMPTE 240M
// or BT.2020; a frame without a known matrix is BT.601 below 720 lines and BT.709 from 720 up, as players
// take it. Full range for the JPEG range tag or a yuvj format. None for a frame that is not Y'CbCr with
// chroma (RGB, grey, palette).
std::optional<YuvColour> frame_colour(const AVFrame& frame);

// The format to describe a frame's planes with to the scaler: a yuvj format as its plain twin, so that the
// scaler leaves the samples' range as it stands (the range is the colour's business). Others unchanged.
int plain_yuv_format(int format);

// The planes of an 8-bit 4:2:0 picture: Y, then U and V planes (chroma_step 1) or one interleaved UV plane
// (u points at U, v at u + 1, chroma_step 2).
struct Yuv420Planes {
    uint8_t* y = nullptr;
    int y_stride = 0;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int c_stride = 0;
    int c_step = 1;
};

// Converts 8-bit 4:2:0 pictures from one colour into studio BT.709, sample by sample in 16.16 fixed point
// (rounded, clamped to 0-255). A luma sample takes the chroma of its 2 x 2 block. The source and the
// destination may be the same planes: each block is read before it is written.
class YuvRecoder {
  public:
    explicit YuvRecoder(const YuvColour& from);

    void run(const Yuv420Planes& src, const Yuv420Planes& dst, int width, int height) const;

  private:
    // Y' = (y_gain_ * Y + y_cb_ * (Cb - 128) + y_cr_ * (Cr - 128) + y_offset_) >> 16, and likewise for Cb
    // and Cr from the chroma alone.
    int32_t y_gain_ = 0;
    int32_t y_cb_ = 0;
    int32_t y_cr_ = 0;
    int32_t y_offset_ = 0;
    int32_t cb_cb_ = 0;
    int32_t cb_cr_ = 0;
    int32_t cr_cb_ = 0;
    int32_t cr_cr_ = 0;
};

}  // namespace ff
