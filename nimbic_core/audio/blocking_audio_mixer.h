#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "audio/circle_buffer.h"

// Pull-model mixer of 16-bit stereo channels: callers push blocks into channels and pull mixed blocks of
// any size; nothing runs by itself, nothing blocks, and missing data mixes as silence. No lock: one thread
// uses a mixer at a time (the UI's player, or the export loop on its own thread).
class BlockingAudioMixer final {
  public:
    // One ring element is one stereo frame: two signed 16-bit samples in memory order, left then right.
    using Ring = CircleBuffer<int32_t>;
    static constexpr uint64_t kRingFrames = 40960;

    BlockingAudioMixer() = default;
    BlockingAudioMixer(const BlockingAudioMixer&) = delete;
    BlockingAudioMixer& operator=(const BlockingAudioMixer&) = delete;

    // Adds a channel with an empty ring; its id comes from the process-wide counter (1, 2, ...; never
    // reused, shared by every mixer and safe from any thread).
    int64_t AddChannel();

    // Scales the caller's interleaved stereo s16 bytes in place when volume != 100, then appends size / 4
    // whole frames to the channel. An unknown id changes nothing, not even the caller's bytes.
    void PushSample(int64_t id, uint8_t* data, uint32_t size, int32_t volume);

    // Writes size / 4 mixed frames to out; the 1 to 3 bytes of a remainder are left untouched.
    virtual void Mix(uint8_t* out, uint32_t size);

    // Empties every channel's ring and keeps the channels.
    void Clear();

    size_t channel_count() const { return channels_.size(); }

  private:
    std::map<int64_t, std::unique_ptr<Ring>> channels_;
    std::vector<int32_t> scratch_;
};
