#pragma once

#include <cstdint>
#include <optional>

#include "embedder/task.h"
#include "embeded_plugin/host_handle.h"
#include "embeded_plugin/media_info.h"
#include "embeded_plugin/video_frame.h"

namespace cutloom {

// One host video decoder (the first video stream of a probed file), owned by the UI object that opened it.
// Reads on handle 0 answer none without a call. Dropped without destroy(), it closes the host decoder without
// waiting. Move-only; on the owner's thread (the UI thread, or an export thread for its own project).
class VideoDecoder {
  public:
    // The picture formats readPixel asks for: 1 RGBA, 3 NV12 (the host answers "Failed" for it), anything
    // else YUV420P.
    static constexpr std::int32_t kFormatRgba = 1;
    static constexpr std::int32_t kFormatYuv420p = 2;
    static constexpr std::int32_t kFormatNv12 = 3;

    // Never fails: a null answer and every failed call (error answers included) give handle 0.
    static embedder::Task<VideoDecoder> create(MediaInfo info);
    explicit VideoDecoder(std::int64_t handle) : handle_(handle, kClose) {}

    std::int64_t handle() const { return handle_.value(); }
    bool valid() const { return handle_.valid(); }

    // The picture shown at pts (ms of the media) as textures, or none: on handle 0 (no call), a null answer,
    // and every failure, the host's "Cancel" for a request that a newer one replaced included.
    embedder::Task<std::optional<VideoFrame>> readPixel(std::int64_t pts, std::int32_t format) const;
    // Sends "destroyDecoder", waits, then the handle is 0 (once: a second destroy sends nothing).
    embedder::Task<void> destroy() { return handle_.closeThenClear(); }

  private:
    static constexpr HostCloseMethod kClose{"destroyDecoder", &EmbededMethodChannel::destroyDecoder};
    HostHandle handle_;
};

}  // namespace cutloom
