#pragma once

#include <cstdint>
#include <string>

#include "nimbic/address.h"

namespace nimbic {

// The constant-buffer family: reference-counted uniform buffers.
// Each function binds the C function of the same name on first use on the calling thread and calls it;
// before NimbicCore::ensureInitialized on this thread it throws LateInitializationError ("_lookup").
class GsConstantBufferFFI {
  public:
    static Address createGsConstantBuffer(std::uint32_t size);
    static void destroyGsConstantBuffer(Address buffer);
    static void gsConstantBufferUpdate(Address buffer, Address data, std::uint32_t size);
};

}  // namespace nimbic
