#pragma once

#include <cstddef>

struct AVCodecContext;
struct AVFrame;

namespace ff {

// Buffers of large decoded pictures for decoders without frame threads (a probe's look at a stream's first
// frames, a thumbnail's decoder), one block for all the planes of a picture, from the library's buffer pool,
// with the advice that the kernel back it with large pages.
//
// What a decoder of a few large pictures costs is almost all the first touch of fresh memory: FFmpeg's own
// pool, one per decoder, zeroes each new picture page by page, and a picture of 8192 x 8192 is some 25,000
// small pages, each a fault that a loaded or virtual machine serves slowly. In large pages it is a few dozen
// faults, and a block that went back to the library's pool (the probe's pictures, when the thumbnail of the
// same file follows) is reused without any. The host's collection gives idle blocks back to the system, as
// it does for every pool buffer.
//
// get_buffer2 runs on the thread that drives the decoder; the pictures may be released on any thread (the
// pool is thread-safe).
class PictureBlocks {
  public:
    // The decoder's get_buffer2 for a software video format that it can lay out as FFmpeg's own allocator
    // does (planes aligned and padded alike); FFmpeg's own allocator for anything else.
    static int get_buffer2(AVCodecContext* ctx, AVFrame* frame, int flags);

    // Pictures smaller than this are left to FFmpeg's pool: their pages are few.
    static constexpr size_t kMinimumBytes = 8 * 1024 * 1024;
    static constexpr size_t kLargePage = 2 * 1024 * 1024;
};

}  // namespace ff
