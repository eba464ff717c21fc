#include "ff_memory.h"

#include "ffdecoder.h"
#include "zx_frame_pool.h"

namespace ff {

void* mem_malloc(int size, unsigned align) {
    // A negative size would become a huge unsigned request.
    if (size < 0) return nullptr;
    return zx::mempool::malloc(static_cast<uint32_t>(size), align);
}

void mem_free(void* p) {
    zx::mempool::free(p);
}

void mem_collection(unsigned ms) {
    zx::mempool::collection(ms);
}

void FFDecoder::memCollection(unsigned ms) {
    mem_collection(ms);
}

}  // namespace ff
