/*
 * Takes a zeroed block from the frame pool and returns it on destruction; when the pool gives
 * none, size and capacity stay 0.
 */
#include "pcm_buffer.h"

#include <cstring>

#include "zx_frame_pool.h"

namespace ff {

PcmBuffer::PcmBuffer(int32_t bytes) {
    if (bytes < 0) bytes = 0;
    data = static_cast<uint8_t*>(zx::mempool::malloc(static_cast<uint32_t>(bytes), 16));
    if (data) {
        memset(data, 0, static_cast<size_t>(bytes));
        size = bytes;
        capacity = bytes;
    }
}

PcmBuffer::~PcmBuffer() {
    if (data) zx::mempool::free(data);
}

}  // namespace ff
