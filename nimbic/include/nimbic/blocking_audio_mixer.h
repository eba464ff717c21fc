#pragma once

#include <cstdint>

#include "nimbic/address.h"

namespace nimbic {

// Owns a media core blocking audio mixer (a plain object) of 16-bit stereo channels. Channels are added and
// fed through BlockingAudioMixerFFI with handle(). Move-only: destroy() or the destructor deletes it exactly
// once. Confined to its thread (the GUI thread's player, or the export thread).
class BlockingAudioMixer {
  public:
    static BlockingAudioMixer create();
    explicit BlockingAudioMixer(std::int64_t handle) noexcept : handle_(handle) {}
    BlockingAudioMixer(BlockingAudioMixer&& other) noexcept;
    BlockingAudioMixer& operator=(BlockingAudioMixer&& other) noexcept;
    BlockingAudioMixer(const BlockingAudioMixer&) = delete;
    BlockingAudioMixer& operator=(const BlockingAudioMixer&) = delete;
    ~BlockingAudioMixer();

    std::int64_t handle() const noexcept { return handle_; }

    // Writes size bytes of mixed stereo 16-bit samples at out.
    void mix(Address out, std::uint32_t size) const;
    void destroy();

  private:
    std::int64_t handle_ = 0;
};

}  // namespace nimbic
