#pragma once

#include <cstdint>

// The engine's pixel formats (codes are fixed: public texture and raw-output formats map onto them).
enum GraphicsFormatInternal : uint32_t {
    GRAPHICS_FORMAT_NONE = 0,    // empty frame
    GRAPHICS_FORMAT_RGBA = 1,    // 4 bytes per pixel
    GRAPHICS_FORMAT_BGRA = 2,    // 4 bytes per pixel
    GRAPHICS_FORMAT_R8 = 3,      // one 8-bit channel
    GRAPHICS_FORMAT_RG8 = 4,     // two 8-bit channels
    GRAPHICS_FORMAT_RGBA16 = 5,  // eight bytes per pixel
    GRAPHICS_FORMAT_NV12 = 6,    // luma plane, then interleaved chroma pairs, ceil(w/2) x ceil(h/2)
    GRAPHICS_FORMAT_I420 = 7,    // luma, U, V planes; U and V ceil(w/2) x ceil(h/2)
    GRAPHICS_FORMAT_NV12_2 = 8,  // a second two-plane 4:2:0 code, laid out like NV12
};
