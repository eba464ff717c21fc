#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The blocking audio mixer: 16-bit stereo channels pushed with a volume each and mixed on demand.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class BlockingAudioMixerFFI {
  public:
    static std::int64_t blockingAudioMixerAddChannel(Address mixer);
    static void blockingAudioMixerDoMix(Address mixer, Address out, std::uint32_t size);
    static void blockingAudioMixerPushSample(Address mixer, std::int64_t id, Address data, std::uint32_t size,
                                             std::int32_t volume);
    static Address createBlockingAudioMixer();
    static void destroyBlockingAudioMixer(Address mixer);
};

}  // namespace nimbic
