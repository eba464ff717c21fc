/*
 * Wraps posix_memalign and free, and checks addresses against an alignment with a bit mask.
 */
#include "utils/zx_mem.h"

#include <cstdint>
#include <cstdlib>

namespace zx::mem {

void* aligned_malloc(size_t size, size_t alignment) {
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    // A power of two has a single bit set: 32 & 31 is 0, but 24 & 23 is 16, so 24 is refused.
    if ((alignment & (alignment - 1)) != 0) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) return nullptr;
    return p;
}

void aligned_free(void* address) {
    free(address);
}

bool is_aligned(const void* address, size_t alignment) {
    // Zero would turn the mask into all ones. The mask test is meaningful only for powers of two.
    if (alignment == 0) return false;
    return (reinterpret_cast<uintptr_t>(address) & (alignment - 1)) == 0;
}

}  // namespace zx::mem
