#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "embedder/task.h"
#include "embedder/value.h"

namespace cutloom {

// Where playback sends its sound: interleaved signed 16-bit stereo at 44,100 Hz, queued in blocks. The
// playback clock talks to the host's PCM player through this; tests give it a player whose counts they set.
// UI thread; the clock holds it shared, so a call in flight keeps it alive.
class PcmOutput {
  public:
    virtual ~PcmOutput() = default;

    // Whether the output exists (the host made its player).
    virtual bool valid() const = 0;
    // False when it did not start. Errors of start, stop and writeBuffer are raised.
    virtual embedder::Task<bool> start() = 0;
    virtual embedder::Task<void> stop() = 0;
    // Queued behind the blocks already held; the bytes are the callee's from the call on.
    virtual embedder::Task<void> writeBuffer(embedder::Bytes block) = 0;
    // Sample frames of the written blocks heard so far (silence played while nothing waited is not counted),
    // and frames queued but not yet handed on. Raised when the output failed while playing.
    virtual embedder::Task<std::int64_t> progress() = 0;
    virtual embedder::Task<std::int64_t> bufferSamples() = 0;
};

// Makes one output per playback; a made output that is not valid fails the start.
using PcmOutputFactory = std::function<embedder::Task<std::shared_ptr<PcmOutput>>()>;

// The host's PCM player (AudioPlayer::create), closed when the last holder lets it go.
embedder::Task<std::shared_ptr<PcmOutput>> makeHostPcmOutput();

}  // namespace cutloom
