#pragma once

#include <cstdint>

#include "graphics/gs_constant_buffer.h"
#include "graphics/ref_count_interface.h"

// The constant-buffer handle of the C interface (the object created is
// RefCountedObject<GsConstantBufferWrapper>): a buffer of that size on the default device, contents
// undefined until the first update.
class GsConstantBufferWrapper : public RefCountInterface, public GsConstantBuffer {
  public:
    explicit GsConstantBufferWrapper(uint32_t size) : GsConstantBuffer(size) {}
};
