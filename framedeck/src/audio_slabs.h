#pragma once

#include <cstddef>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;

namespace ff {

// Buffers of decoded audio frames, carved out of slabs of several frames each.
//
// Decoded audio frames stay in a worker's cache for seconds, so FFmpeg's frame pool cannot recycle their
// buffers and would make a zeroed one per plane for every frame. Here a frame gets one block for all its
// planes (unzeroed: the decoder writes every sample it delivers) and a reference to its slab's buffer, so a
// whole slab costs one allocation; the slab goes back to the process-wide buffer pool when the last of its
// frames is released, and the next decoder reuses its memory instead of faulting in fresh pages
// (collection gives it back to the system).
//
// Threads: get_buffer2 runs on the thread that drives the decoder (one at a time, as the decoder itself);
// the frames may be released on any thread (the slab's reference count is FFmpeg's, atomic).
class AudioSlabs {
  public:
    AudioSlabs() = default;
    ~AudioSlabs();
    AudioSlabs(const AudioSlabs&) = delete;
    AudioSlabs& operator=(const AudioSlabs&) = delete;

    // The decoder's get_buffer2 while ctx->opaque is an AudioSlabs; falls back on FFmpeg's own allocator
    // for a frame it cannot lay out.
    static int get_buffer2(AVCodecContext* ctx, AVFrame* frame, int flags);

    // Most bytes of one slab: kept under the system allocator's threshold for separately mapped blocks, so
    // that a collected slab's memory is reused rather than mapped afresh.
    static constexpr size_t kSlabBytes = 96 * 1024;
    static constexpr size_t kAlignment = 64;

    // Bytes asked of the buffer pool for a slab of blocks of block_bytes: room for the blocks and for
    // aligning them, since a block the pool hands out again keeps the alignment it was first made with.
    static constexpr size_t slab_request(size_t block_bytes) {
        return block_bytes * (block_bytes < kSlabBytes ? kSlabBytes / block_bytes : 1) + kAlignment - 1;
    }

  private:
    // A new reference to the slab that lends the next block of `bytes` (a multiple of kAlignment) and that
    // block, kAlignment-aligned, in *block; null when out of memory.
    AVBufferRef* take(size_t bytes, unsigned char** block);

    AVBufferRef* slab_ = nullptr;  // the slab lending blocks now; this reference is the allocator's
    size_t stride_ = 0;            // bytes of each of its blocks
    size_t used_ = 0;              // blocks lent so far
    size_t count_ = 0;             // blocks in it
};

}  // namespace ff
