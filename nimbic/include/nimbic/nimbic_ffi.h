#pragma once

#include "nimbic/address.h"

namespace nimbic {

// The texture plug-in's C entry NimbicPluginCApiSetTexture, bound per thread: the present callback that
// every media core view of this binding is created with.
class NimbicFFI {
  public:
    // Opens libnimbic.so and resolves the entry for the calling thread. Only NimbicCore::ensureInitialized
    // calls it. Throws LoaderError, or LateInitializationError ("setTexturePtr") when this thread already
    // resolved it.
    static void ensureInitialized();
    // The resolved entry; LateInitializationError ("setTexturePtr") before ensureInitialized on this thread.
    static Address setTexturePtr();
};

}  // namespace nimbic
