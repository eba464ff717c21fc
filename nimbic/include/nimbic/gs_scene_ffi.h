#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The scene family: scenes that hold one reference on each of their items.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsSceneFFI {
  public:
    static Address createGsScene(std::uint32_t width, std::uint32_t height);
    static void destroyGsScene(Address scene);
    static void gsSceneAddItem(Address scene, Address item);
    static std::uint32_t gsSceneGetItems(Address scene, Address items, std::uint32_t maxCount);
    static void gsSceneGetSize(Address scene, std::uint32_t* width, std::uint32_t* height);
    static std::uint32_t gsSceneItemCount(Address scene);
    static void gsSceneRemoveItem(Address scene, Address item);
    static void gsSceneSortItem(Address scene);
};

}  // namespace nimbic
