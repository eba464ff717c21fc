#pragma once

#include <cstddef>

#include "framedeck_api.h"

// Aligned blocks from the system allocator, under the memory pool.
namespace zx::mem {

// `size` bytes at a multiple of `alignment` (a power of two; values below the pointer size are raised to
// it), or null. Release with aligned_free.
FRAMEDECK_API void* aligned_malloc(size_t size, size_t alignment);
FRAMEDECK_API void aligned_free(void* address);
FRAMEDECK_API bool is_aligned(const void* address, size_t alignment);

}  // namespace zx::mem
