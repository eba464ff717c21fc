#pragma once

#include <cstdint>
#include <optional>

#include "embedder/task.h"
#include "embedder/value.h"
#include "embeded_plugin/host_handle.h"
#include "embeded_plugin/media_info.h"

namespace cutloom {

// One host audio decoder (the first audio stream of a probed file), owned by the slice that opened it. Reads
// on handle 0 answer none without a call. Dropped without destroy(), it closes the host decoder without
// waiting. Move-only; on the owner's thread.
class AudioDecoder {
  public:
    // A null answer gives handle 0; an error answer is raised (HostError).
    static embedder::Task<AudioDecoder> create(MediaInfo info);
    explicit AudioDecoder(std::int64_t handle) : handle_(handle, kClose) {}

    std::int64_t handle() const { return handle_.value(); }
    bool valid() const { return handle_.valid(); }

    // Interleaved signed 16-bit stereo at 44,100 Hz from pts (ms) on, duration x 44,100 / 1000 x 4 bytes, as
    // the host answers it; none on handle 0 (no call) or a null answer. Error answers are raised: "Cancel"
    // when a newer request replaced this one, "Failed" when nothing was decoded.
    embedder::Task<std::optional<embedder::Bytes>> readSamples(std::int64_t pts, std::int64_t duration) const;
    // Sends "destroyDecoder", waits, then the handle is 0 (once: a second destroy sends nothing).
    embedder::Task<void> destroy() { return handle_.closeThenClear(); }

  private:
    static constexpr HostCloseMethod kClose{"destroyDecoder", &EmbededMethodChannel::destroyDecoder};
    HostHandle handle_;
};

}  // namespace cutloom
