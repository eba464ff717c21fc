/*
 * Returns a picture's pool buffer on destruction; null is skipped because the pool would log a
 * warning for it.
 */
#include "vframe_ctx.h"

#include "zx_frame_pool.h"

namespace ff {

VFrameCtx::~VFrameCtx() {
    if (buffer != nullptr) zx::mempool::free(buffer);
}

}  // namespace ff
