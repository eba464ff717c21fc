#pragma once

#include <malloc.h>

namespace host {

// The editor process's allocator policy, set at the start of main before any thread runs. glibc gives each
// thread that meets a busy arena a new one, up to eight per core, and every arena keeps the memory freed into
// it: with the decoders', encoder's and rasteriser's threads an export spread its pictures over dozens of
// arenas (~12 MiB more at its peak than with two). The large pictures are pooled by their owners, so two
// arenas are not contended.
inline void applyProcessMemoryPolicy() {
    constexpr int kArenas = 2;
    mallopt(M_ARENA_MAX, kArenas);
}

}  // namespace host
