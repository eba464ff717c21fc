#pragma once

#include <cstdint>

#include "framedeck_api.h"

namespace ff {

// A delivered range of samples (filled by the decoder). Handed out as a shared pointer; destroying it
// returns buffer to the library's pool.
struct FRAMEDECK_API AFrameCtx {
    AFrameCtx() = default;
    ~AFrameCtx();
    AFrameCtx(const AFrameCtx&) = delete;
    AFrameCtx& operator=(const AFrameCtx&) = delete;

    int32_t channels = 0;
    int32_t sample_rate = 0;
    int32_t format = -1;  // FFmpeg sample format
    bool planar = false;
    uint8_t* data[8] = {};  // planes inside buffer, without alignment padding
    int32_t linesize[8] = {};
    int32_t nb_samples = 0;     // per channel
    int64_t pts = 0;            // microseconds: the request's start plus the file's start time
    uint8_t* buffer = nullptr;  // from the pool, 16-byte aligned, every byte written at creation; owned
    int32_t buffer_size = 0;
};

}  // namespace ff
