#pragma once

#include <cstddef>
#include <cstdint>

#include "framedeck_api.h"

// The process-wide buffer pool for decoded pictures and sample blocks. Released buffers are kept per
// rounded size (multiples of 32) and handed out again oldest first; collection gives idle ones back to the
// system. Any thread may allocate, release and collect at any time. Lock order inside: the pool mutex, then
// one size list's mutex; allocation and release never hold both.
namespace zx::mempool {

// A buffer of at least `size` bytes, or null. A new block is aligned to `alignment`; a reused one keeps the
// alignment it was made with.
FRAMEDECK_API void* malloc(uint32_t size, uint32_t alignment);
// Returns a buffer of malloc; an address the pool did not hand out (or returned twice, or null) only prints
// a warning to stderr.
FRAMEDECK_API void free(void* address);
// Gives back buffers idle for longer than `ms` milliseconds (0: every idle buffer); returns their count.
FRAMEDECK_API int collection(uint32_t ms);
FRAMEDECK_API bool is_alignment(const void* address, size_t alignment);

}  // namespace zx::mempool
