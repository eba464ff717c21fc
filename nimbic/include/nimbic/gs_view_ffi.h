#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The view family: offscreen views that present into the plug-in, and the process-wide draw hook.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsViewFFI {
  public:
    static Address createGsView(std::uint32_t width, std::uint32_t height, Address present, Address user);
    static void destroyGsView(Address view);
    static void gsViewAttach(Address view);
    static void gsViewDetach(Address view);
    static void gsViewDrawScene(Address view, std::uint32_t width, std::uint32_t height);
    static double gsViewGetClampX(Address view);
    static double gsViewGetClampY(Address view);
    static void gsViewGetPreviewOffset(Address view, float* x, float* y);
    static double gsViewGetPreviewScale(Address view);
    static Address gsViewGetScene(Address view);
    static void gsViewGetSize(Address view, std::uint32_t* width, std::uint32_t* height);
    static void gsViewPresent(Address view);
    static void gsViewSetBackground(Address view, double r, double g, double b, double a);
    static void gsViewSetClampX(Address view, double x);
    static void gsViewSetClampY(Address view, double y);
    static void gsViewSetDrawFunction(Address hook);
    static void gsViewSetPreviewPadding(Address view, double padding);
    static void gsViewSetScene(Address view, Address scene);
    static void gsViewSetSize(Address view, std::uint32_t width, std::uint32_t height);
    static void gsViewSetUserScale(Address view, double scale);
};

}  // namespace nimbic
