#pragma once

#include <cstdint>

#include "framedeck_api.h"

namespace ff {

// A delivered picture (filled by the decoder). Handed out as a shared pointer; destroying it returns
// buffer to the library's pool.
struct FRAMEDECK_API VFrameCtx {
    VFrameCtx() = default;
    ~VFrameCtx();
    VFrameCtx(const VFrameCtx&) = delete;
    VFrameCtx& operator=(const VFrameCtx&) = delete;

    int32_t width = 0;  // after division
    int32_t height = 0;
    int32_t format = -1;    // FFmpeg pixel format
    uint8_t* data[8] = {};  // planes inside buffer, FFmpeg's layout with 32-byte alignment
    int32_t linesize[8] = {};
    int32_t src_width = 0;
    int32_t src_height = 0;
    int32_t divider = 1;
    int64_t pts = 0;            // microseconds on the file's own time line (start time included)
    uint8_t* buffer = nullptr;  // from the pool, 16-byte aligned; owned
    int32_t buffer_size = 0;
    bool bottom_up = false;  // each plane's first line is the picture's last row (see RequireVideoFrame)
};

}  // namespace ff
