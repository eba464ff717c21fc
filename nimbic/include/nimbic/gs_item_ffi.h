#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The item family: scene items drawn with a named program, four texture slots and a constant buffer.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsItemFFI {
  public:
    static Address createGsItem(double width, double height);
    static void destroyGsItem(Address item);
    static void gsItemDisableDraw(Address item);
    static void gsItemEnableDraw(Address item);
    static void gsItemGetPos(Address item, float* x, float* y);
    static double gsItemGetRotation(Address item);
    static void gsItemGetSize(Address item, float* width, float* height);
    static std::int32_t gsItemGetZValue(Address item);
    static bool gsItemIsHoverable(Address item);
    static bool gsItemIsKeepAspect(Address item);
    static bool gsItemIsSelectable(Address item);
    static bool gsItemIsSelected(Address item);
    static bool gsItemIsVisible(Address item);
    static void gsItemSetConstantBuffer(Address item, Address buffer);
    static void gsItemSetCropSize(Address item, double width, double height);
    static void gsItemSetHoverable(Address item, bool hoverable);
    static void gsItemSetHovered(Address item, bool hovered);
    static void gsItemSetKeepAspect(Address item, bool keep);
    static void gsItemSetPos(Address item, double x, double y);
    static void gsItemSetRotation(Address item, double rotation);
    static void gsItemSetSelectable(Address item, bool selectable);
    static void gsItemSetSelected(Address item, bool selected);
    static void gsItemSetShader(Address item, const std::string& name);
    static void gsItemSetSize(Address item, double width, double height);
    static void gsItemSetTexture(Address item, Address textures);
    static void gsItemSetVisible(Address item, bool visible);
    static void gsItemSetZValue(Address item, std::int32_t z);
};

}  // namespace nimbic
