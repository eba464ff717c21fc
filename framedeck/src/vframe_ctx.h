#pragma once

#include <cstdint>
#include <memory>

#include "framedeck_api.h"

namespace ff {

// A delivered picture (filled by the decoder). Handed out as a shared pointer. Its planes are either a
// converted copy in buffer, which destroying the picture returns to the library's pool, or, when the
// decoder's own picture already had the asked format and size, that picture's planes, kept by decoded.
struct FRAMEDECK_API VFrameCtx {
    VFrameCtx() = default;
    ~VFrameCtx();
    VFrameCtx(const VFrameCtx&) = delete;
    VFrameCtx& operator=(const VFrameCtx&) = delete;

    int32_t width = 0;  // after division
    int32_t height = 0;
    int32_t format = -1;    // FFmpeg pixel format
    uint8_t* data[8] = {};  // planes, top row first: inside buffer (32-byte aligned lines) or decoded
    int32_t linesize[8] = {};
    int32_t src_width = 0;
    int32_t src_height = 0;
    int32_t divider = 1;
    int64_t pts = 0;            // microseconds on the file's own time line (start time included)
    uint8_t* buffer = nullptr;  // from the pool, 16-byte aligned; owned; null when the planes are decoded's
    int32_t buffer_size = 0;
    std::shared_ptr<const void> decoded;  // the decoder's picture (shared, never written again) or null
};

}  // namespace ff
