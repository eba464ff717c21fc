#pragma once

#include <cstdint>

#include "embedder/task.h"
#include "embedder/value.h"
#include "embeded_plugin/host_handle.h"

namespace cutloom {

// One host PCM player: interleaved signed 16-bit stereo at 44,100 Hz to the default output. The host player
// lives exactly as long as the wrapper: there is no destroy operation, the destructor closes it without
// waiting. Made by the playback clock for each playback. Move-only; UI thread.
class AudioPlayer {
  public:
    // A null answer gives handle 0; an error answer is raised (HostError).
    static embedder::Task<AudioPlayer> create();
    explicit AudioPlayer(std::int64_t handle) : handle_(handle, kClose) {}

    std::int64_t handle() const { return handle_.value(); }
    bool valid() const { return handle_.valid(); }

    // False when the host did not start it (a null answer counts as false). Error answers of start, stop
    // and writeBuffer are raised.
    embedder::Task<bool> start() const;
    embedder::Task<void> stop() const;
    // Queued behind what the host still holds.
    embedder::Task<void> writeBuffer(embedder::Bytes buffer) const;
    // Sample frames of the written buffers the listener has heard (the clock reads progress, then
    // bufferSamples, on every tick); 0 on handle 0 (no call) or a null answer.
    embedder::Task<std::int64_t> progress() const;
    // Sample frames queued but not yet handed to the sound server; 0 on handle 0 (no call) or a null answer.
    // The host's error answer (its output failed while playing) is raised.
    embedder::Task<std::int64_t> bufferSamples() const;

  private:
    static constexpr HostCloseMethod kClose{"destroyAudioPlayer", &EmbededMethodChannel::destroyAudioPlayer};
    HostHandle handle_;
};

}  // namespace cutloom
