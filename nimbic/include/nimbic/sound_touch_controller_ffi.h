#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The time-stretch controller over interleaved 16-bit samples; counts are frames.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class SoundTouchControllerFFI {
  public:
    static Address createSoundTouchContoller(std::uint32_t sampleRate, std::uint32_t channels,
                                             std::uint32_t tempoPercent);
    static void destroySoundTouchController(Address controller);
    static void soundTouchControllerPushSamples(Address controller, Address data, std::uint32_t frames);
    static std::uint32_t soundTouchControllerReadSamples(Address controller, Address out,
                                                         std::uint32_t maxFrames);
};

}  // namespace nimbic
