#pragma once

#include <cstdint>

#include "embedder/value.h"

namespace cutloom {

// A drawn subtitle: 8-bit R, G, B, A pixels with straight (not premultiplied) alpha, rows of width x 4 bytes
// without padding, ready for GsTexture::create(pixels, width, height, stride()).
struct TextPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    embedder::Bytes pixels;

    std::int32_t stride() const { return width * 4; }
};

// A measured text block, in pixels.
struct TextSize {
    double width = 0;
    double height = 0;
};

}  // namespace cutloom
