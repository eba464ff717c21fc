#pragma once

#include <cstdint>
#include <string>

#include "nimbic/geometry.h"

namespace nimbic {

// Immediate drawing on the media core's context. Only inside the draw hook, on the thread running the
// display step.
class GsContext {
  public:
    static bool bindShader(const std::string& name);
    static void unbindShader();
    static void setViewport(std::uint32_t width, std::uint32_t height);
    // Draws the bound texture with the bound program: centre relative to the target centre (y downwards),
    // size in pixels, rotation in radians about the rectangle's centre.
    static void drawRect(Offset centre, Size size, Size targetSize, double rotation);
};

}  // namespace nimbic
