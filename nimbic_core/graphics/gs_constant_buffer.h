#pragma once

#include <cstdint>

class GraphicsConstantBuffer;
class GsDevice;

// Owns one engine constant (uniform) buffer; none without device or with size 0. Bind index n feeds the
// shader block "u_buf" n. Creation, Update and deletion may run on any thread; Bind and Unbind run inside
// a frame step.
class GsConstantBuffer {
  public:
    GsConstantBuffer(const void* data, uint32_t size, GsDevice* device = nullptr);
    explicit GsConstantBuffer(uint32_t size, GsDevice* device = nullptr);
    virtual ~GsConstantBuffer();

    GsConstantBuffer(const GsConstantBuffer&) = delete;
    GsConstantBuffer& operator=(const GsConstantBuffer&) = delete;

    bool Bind(int32_t index);
    void Unbind();
    // Copies at most the buffer's size.
    void Update(const void* data, uint32_t size);
    // The first `size` bytes the next draw reads (inside a frame step); false without them.
    bool Read(void* out, uint32_t size) const;
    GraphicsConstantBuffer* impl() const { return buffer_; }

  private:
    GraphicsConstantBuffer* buffer_ = nullptr;  // owned
};
