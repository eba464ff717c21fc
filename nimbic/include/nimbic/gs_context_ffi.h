#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The context family: immediate drawing, only inside the draw hook on the thread that runs the display step.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsContextFFI {
  public:
    static bool gsContextBindShader(const std::string& name);
    static void gsContextDrawRect(double x, double y, double width, double height, double rotation,
                                  double targetWidth, double targetHeight);
    static void gsContextSetViewport(std::uint32_t width, std::uint32_t height);
    static void gsContextUnbindShader();
};

}  // namespace nimbic
