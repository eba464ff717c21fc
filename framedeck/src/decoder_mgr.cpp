/*
 * Finds or creates a stream's worker pool, keyed by the record's address.
 */
#include "decoder_mgr.h"

namespace ff {

DecoderMgr g_decoder_mgr;

FrameScheduler* DecoderMgr::lookup(const StreamCtx* s) {
    if (s == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    return &map_.try_emplace(s).first->second;
}

}  // namespace ff
