#pragma once

#include <cstdint>

#include "framedeck_api.h"

namespace ff {

// Mixed PCM of one window: pool memory (16-byte aligned) returned to the pool when the buffer goes.
struct FRAMEDECK_API PcmBuffer {
    // A zero-filled buffer of `capacity` bytes; data is null when the pool had none.
    explicit PcmBuffer(int32_t capacity);
    ~PcmBuffer();
    PcmBuffer(const PcmBuffer&) = delete;
    PcmBuffer& operator=(const PcmBuffer&) = delete;

    uint8_t* data = nullptr;
    int32_t size = 0;  // bytes of the current window
    int32_t capacity = 0;
};

}  // namespace ff
