#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The filter family: plain objects that render one item into their own texture in the filter step.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsFilterFFI {
  public:
    static Address createGsFilter(std::uint32_t width, std::uint32_t height);
    static void destroyGsFilter(Address filter);
    static void gsFilterAttach(Address filter);
    static void gsFilterDetach(Address filter);
    static Address gsFilterGetOutputTexture(Address filter);
    static void gsFilterSetGsItem(Address filter, Address item);
};

}  // namespace nimbic
