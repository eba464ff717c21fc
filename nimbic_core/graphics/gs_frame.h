#pragma once

#include <cstdint>

// Public raw-output format codes; Start maps them onto the engine's raw formats (3 and others are
// rejected).
enum GsFormat : int32_t {
    GS_FORMAT_RGBA = 1,
    GS_FORMAT_BGRA = 2,
    GS_FORMAT_I420 = 4,
    GS_FORMAT_NV12 = 5,
};

// One delivered picture, built on the stack for one delivery; the planes belong to the engine output and
// are valid only during the call.
struct GsFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* planes[4] = {};
    int32_t strides[4] = {};
    int32_t format = 1;  // always 1
    int64_t pts = 0;     // the value given to the output step
};
