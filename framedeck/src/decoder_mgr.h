#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "scheduler.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace ff {

struct StreamCtx;

// A decoded frame shared by workers and decoders; the last reference frees it. Frames of a worker's cache
// are shared with every decoder of the stream: nobody modifies or unreferences them.
using AVFramePtr = std::shared_ptr<AVFrame>;
using FrameScheduler = AbstractScheduler<AVFramePtr>;

// The process-wide registry of worker pools, one per stream record. Entries are created on first lookup
// and never removed; a scheduler's address stays valid after the registry mutex is released.
class DecoderMgr {
  public:
    DecoderMgr() { map_.max_load_factor(1.0f); }
    DecoderMgr(const DecoderMgr&) = delete;
    DecoderMgr& operator=(const DecoderMgr&) = delete;

    // The pool of stream s (created empty on first use); null for a null stream.
    FrameScheduler* lookup(const StreamCtx* s);

  private:
    std::mutex mutex_;
    std::unordered_map<const StreamCtx*, FrameScheduler> map_;  // guarded by mutex_
};

extern DecoderMgr g_decoder_mgr;

}  // namespace ff
