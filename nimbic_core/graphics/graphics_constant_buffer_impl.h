/*
 * Default constant buffer that stores nothing: Bind reports failure, and Read keeps the inherited
 * false.
 */
#pragma once

#include "graphics/graphics_constant_buffer.h"

// Placeholders for backends' constant buffers.
class GraphicsConstantBufferImpl : public GraphicsConstantBuffer {
  public:
    void Update(const void* data, unsigned size) override;
    bool Bind(int) override { return false; }
    void Unbind() override {}
};
