#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "embedder/value.h"
#include "host/handle_registry.h"

namespace ff {
struct MovieCtx;
}

namespace host {

// Probing and thumbnails over the decoding library, on the calling thread (one of the probe workers; any
// number of threads at once). Only local regular files are probed (links to them included): any other path
// answers null at once, without being opened, so a FIFO, a device or a network address that a project names
// never holds the thread or leaves the machine. The library opens them with its file protocol only and gives
// up on a file that takes longer than its time bound.
//
// A probed file's record lives in the library's cache for the life of the process; its MediaInfo handle is
// a registry id made once per path, naming the first record the path got, so probing the same path again
// answers the same handle, also when two first probes of it ran at once and the library made two records.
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
    // library's integer divider to about 100 x 80; null when no picture comes back, also when cancel (may
    // be null) is set while it decodes.
    static embedder::Value thumbnail(const std::string& path, std::atomic<bool>* cancel = nullptr);

    // The record behind a MediaInfo handle; null for any id that is not one.
    const ff::MovieCtx* movie(HandleRegistry::Id id) const;

    // The MediaInfo code of an FFmpeg pixel format: 1 RGBA, 2 YUV 4:2:0 planar, 3 NV12, 0 anything else.
    static int pixelFormatCode(int ffmpegFormat);

  private:
    struct Record {
        const ff::MovieCtx* movie;
    };

    struct Named {
        HandleRegistry::Id id;
        const ff::MovieCtx* movie;
    };

    HandleRegistry& handles_;
    // Lock order: mutex_, then the registry's own lock (an id is made under mutex_).
    std::mutex mutex_;
    std::unordered_map<std::string, Named> ids_;  // guarded by mutex_; by the path the library opened
};

}  // namespace host
