#pragma once

#include "framedeck_api.h"

namespace ff {

// The library's pool, for callers of the class interface. All callers ask for 16-byte alignment.
FRAMEDECK_API void* mem_malloc(int size, unsigned align);
FRAMEDECK_API void mem_free(void* p);
// Releases pool buffers idle for more than ms milliseconds (0: every idle buffer).
FRAMEDECK_API void mem_collection(unsigned ms);

}  // namespace ff
