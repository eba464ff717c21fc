/*
 * Returns an owned buffer to the pool; a default-constructed frame has none.
 */
#include "aframe_ctx.h"

#include "zx_frame_pool.h"

namespace ff {

AFrameCtx::~AFrameCtx() {
    if (buffer != nullptr) zx::mempool::free(buffer);
}

}  // namespace ff
