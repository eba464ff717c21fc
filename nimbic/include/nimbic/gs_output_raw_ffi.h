#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The raw-output family: plain NV12 outputs of a scene that call a C callback inside the output step.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsOutputRawFFI {
  public:
    static Address createGsOutputRaw(Address scene, std::uint32_t width, std::uint32_t height);
    static void destroyGsOutputRaw(Address output);
    // False when the media core did not start the output.
    static bool gsOutputRawStart(Address output, Address callback);
    static void gsOutputRawStop(Address output);
};

}  // namespace nimbic
