#pragma once

#include <cstdint>
#include <optional>

#include "embedder/task.h"
#include "embedder/value.h"
#include "embeded_plugin/host_call_arguments.h"
#include "embeded_plugin/host_handle.h"

namespace cutloom {

class MediaWriter;

// The host's one H.264 encoder, driven by an export thread. Every operation sends its call whatever the
// handle (after destroy() that is 0). Dropped without destroy(), it closes the host encoder without waiting.
// Move-only; on the export thread.
class VideoEncoder {
  public:
    // A null answer gives handle 0; an error answer is raised (HostError).
    static embedder::Task<VideoEncoder> create(VideoEncodeSettings settings);
    explicit VideoEncoder(std::int64_t handle) : handle_(handle, kClose) {}

    std::int64_t handle() const { return handle_.value(); }

    // The codec headers to pass to the writer; none when the host answers null.
    embedder::Task<std::optional<embedder::Bytes>> sps() const;
    embedder::Task<std::optional<embedder::Bytes>> pps() const;
    embedder::Task<void> setWriter(const MediaWriter& writer) const;
    // Hands one NV12 picture to the host, which copies both planes while it handles the call: the call is
    // sent before this returns, and the planes must stay unchanged until the answer has arrived. The answer
    // is the host's integer; an error or a null answer is raised (HostError).
    embedder::Task<std::int64_t> sendNV12Frame(const Nv12Planes& planes) const;
    embedder::Task<void> flush() const;
    // The handle becomes 0 first, then "destroyVideoEncoder" goes with the old one and is awaited; a second
    // destroy sends nothing.
    embedder::Task<void> destroy() { return handle_.clearThenClose(); }

  private:
    static constexpr HostCloseMethod kClose{"destroyVideoEncoder",
                                            &EmbededMethodChannel::destroyVideoEncoder};
    HostHandle handle_;
};

}  // namespace cutloom
