#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The device family: the one graphics device, shader programs, the device lock and the frame steps.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsDeviceFFI {
  public:
    static bool createGsDevice();
    static void gsDeviceAddShader(const std::string& name, const std::string& vertexSource,
                                  const std::string& fragmentSource);
    static void gsDeviceDrawDisplay();
    static void gsDeviceEnter();
    static void gsDeviceHandleFilter();
    static void gsDeviceInitThreadContext();
    static void gsDeviceLeave();
    static void gsDeviceOutputFrame(std::uint64_t pts, std::uint32_t count);
    static void gsDeviceUninitThreadContext();
};

}  // namespace nimbic
