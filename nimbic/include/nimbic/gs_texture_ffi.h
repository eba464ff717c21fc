#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The texture family: reference-counted texture handles. createGsTexture answers the raw address (0 for
// none). Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsTextureFFI {
  public:
    static std::int64_t createGsTexture(Address bytes, std::uint32_t stride, int format, std::uint32_t width,
                                        std::uint32_t height);
    static void destroyGsTexture(Address texture);
    static bool gsTextureBindShaderResource(Address texture, std::int32_t unit);
    static void gsTextureUnbindShaderResource(Address texture);
};

}  // namespace nimbic
