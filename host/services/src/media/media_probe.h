#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "embedder/value.h"
#include "host/handle_registry.h"

namespace ff {
struct MovieCtx;
}

namespace host {

// Probing and thumbnails over the decoding library, on the calling thread (the platform thread: a slow
// probe holds it, as the UI expects). Only local regular files are probed (links to them included): any
// other path answers null at once, without being opened, so a FIFO, a device or a network address that a
// project names never holds the thread or leaves the machine. The library opens them with its file protocol
// only and gives up on a file that takes longer than its time bound.
//
// A probed file's record lives in the library's cache for the life of the process; its MediaInfo handle is
// a registry id made once per record, so probing the same path again answers the same handle.
class MediaProbe {
  public:
    explicit MediaProbe(HandleRegistry& handles) : handles_(handles) {}
    MediaProbe(const MediaProbe&) = delete;
    MediaProbe& operator=(const MediaProbe&) = delete;

    // The MediaInfo map {"handle", "duration" (µs), "width", "height", "pixelFormat", "rotate",
    // "sampleAspectNum", "sampleAspectDen"} of the file, or null when the library cannot probe it. The
    // sample aspect is the first video stream's pixel shape as the library guessed it (0/1 when unknown or
    // without video); the size stays the stored one, and stretching it is the UI's business, as turning it
    // is.
    embedder::Value mediaInfo(const std::string& path);

    // {"pixel" (RGBA rows), "stride", "width", "height"}: the picture at 20 % of the file, reduced by the
    // library's integer divider to about 100 x 80; null when no picture comes back.
    static embedder::Value thumbnail(const std::string& path);

    // The record behind a MediaInfo handle; null for any id that is not one.
    const ff::MovieCtx* movie(HandleRegistry::Id id) const;

    // The MediaInfo code of an FFmpeg pixel format: 1 RGBA, 2 YUV 4:2:0 planar, 3 NV12, 0 anything else.
    static int pixelFormatCode(int ffmpegFormat);

  private:
    struct Record {
        const ff::MovieCtx* movie;
    };

    HandleRegistry& handles_;
    std::mutex mutex_;
    std::unordered_map<const ff::MovieCtx*, HandleRegistry::Id> ids_;  // guarded by mutex_
};

}  // namespace host
