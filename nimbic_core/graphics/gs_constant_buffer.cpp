/*
 * Hands each operation to an engine buffer that the constructor requests once, from the given
 * device or the default one. When there is no buffer, Bind and Read answer false and the other
 * calls do nothing.
 */
#include "graphics/gs_constant_buffer.h"

#include "graphics/graphics_constant_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/gs_device.h"

GsConstantBuffer::GsConstantBuffer(const void* data, uint32_t size, GsDevice* device) {
    GraphicsDevice* engine = GsDevice::EngineDevice(device);
    if (engine && size != 0) buffer_ = engine->CreateConstantBuffer(size, data);
}

GsConstantBuffer::GsConstantBuffer(uint32_t size, GsDevice* device)
    : GsConstantBuffer(nullptr, size, device) {}

GsConstantBuffer::~GsConstantBuffer() {
    delete buffer_;
}

bool GsConstantBuffer::Bind(int32_t index) {
    return buffer_ ? buffer_->Bind(index) : false;
}

void GsConstantBuffer::Unbind() {
    if (buffer_) buffer_->Unbind();
}

bool GsConstantBuffer::Read(void* out, uint32_t size) const {
    return buffer_ && buffer_->Read(out, size);
}

void GsConstantBuffer::Update(const void* data, uint32_t size) {
    // Null data leaves the contents as they are; only the constructor passes null on to the
    // engine.
    if (buffer_ && data) buffer_->Update(data, size);
}
