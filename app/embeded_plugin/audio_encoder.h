#pragma once

#include <cstdint>
#include <optional>

#include "embedder/task.h"
#include "embedder/value.h"
#include "embeded_plugin/host_handle.h"

namespace cutloom {

class MediaWriter;

// The codec an export asks for: AAC, or for an output path ending in ".mp3" type 2, which the host serves
// as 16-bit linear PCM in an M4A file.
enum class AudioEncoderType : std::int64_t {
    aac = 1,
    mp3 = 2,
};

// The host's current audio encoder, driven by an export thread; 44,100 Hz, 2 channels, 128,000 bit/s.
// Every operation sends its call whatever the handle (after destroy() that is 0). Dropped without destroy(),
// it closes the host encoder without waiting. Move-only; on the export thread.
class AudioEncoder {
  public:
    // A null answer gives handle 0; an error answer is raised (HostError).
    static embedder::Task<AudioEncoder> create(AudioEncoderType type);
    explicit AudioEncoder(std::int64_t handle) : handle_(handle, kClose) {}

    std::int64_t handle() const { return handle_.value(); }

    // The codec's extradata, for the writer; none when the host answers null.
    embedder::Task<std::optional<embedder::Bytes>> extradata() const;
    embedder::Task<void> setWriter(const MediaWriter& writer) const;
    // Interleaved signed 16-bit stereo samples; pts is the index of the block's first sample frame counted
    // from the start of the export. The answer is the host's integer; an error or a null answer is raised.
    embedder::Task<std::int64_t> sendS16Samples(embedder::Bytes data, std::int64_t pts) const;
    embedder::Task<void> flush() const;
    // The handle becomes 0 first, then "destroyAudioEncoder" goes with the old one and is awaited; a second
    // destroy sends nothing.
    embedder::Task<void> destroy() { return handle_.clearThenClose(); }

  private:
    static constexpr HostCloseMethod kClose{"destroyAudioEncoder",
                                            &EmbededMethodChannel::destroyAudioEncoder};
    HostHandle handle_;
};

}  // namespace cutloom
