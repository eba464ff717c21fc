#pragma once

#include <atomic>

#include "framedeck_api.h"
#include "movie_ctx.h"

namespace ff {

// The decoder of the class interface. This header holds its static entry points so far: probing and the
// pool's memory collection.
class FRAMEDECK_API FFDecoder {
  public:
    // The record of path: cached, or probed now (then cached for the life of the process); null when the
    // file cannot be opened (not cached, one error line). cancel (may be null) cuts short the decoding of
    // streams whose duration is unknown. Any thread; probes of different files run in parallel.
    static MovieCtx* probe(const char* path, std::atomic<bool>* cancel);
    // Releases pool buffers idle for more than ms milliseconds.
    static void memCollection(unsigned ms);
};

}  // namespace ff
