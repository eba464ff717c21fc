#pragma once

#include <cstdint>

#include "embedder/value.h"

namespace cutloom {

// A small picture of 8-bit R, G, B, A pixels, rows of width x 4 bytes without padding (a thumbnail). Turn it
// into a toolkit image with QImage(pixels.data(), width, height, width * 4, QImage::Format_RGBA8888).copy().
struct RgbaImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    embedder::Bytes pixels;
};

}  // namespace cutloom
