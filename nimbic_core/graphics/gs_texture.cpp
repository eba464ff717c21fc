/*
 * Wraps an engine texture that is either created here or borrowed from the engine. The creating
 * constructors may end up without one, for example when there is no device or a size is zero;
 * nothing is thrown for that here, and the other methods then do nothing or answer zero or null.
 * The owner flag decides whether the destructor deletes the texture.
 */
#include "graphics/gs_texture.h"

#include <utility>

#include "graphics/graphics_device.h"
#include "graphics/graphics_texture.h"
#include "graphics/gs_device.h"

GsTexture::GsTexture(const uint8_t* bytes, uint32_t stride, Format format, uint32_t width, uint32_t height,
                     GsDevice* device, GraphicsRowOrder rows)
    : GsTexture(format, width, height, device) {
    // The delegated constructor may have refused the format or size, in which case there is
    // nothing to upload to.
    if (texture_) texture_->Update(bytes, stride, rows);
}

GsTexture::GsTexture(Format format, uint32_t width, uint32_t height, GsDevice* device) {
    GraphicsDevice* engine = GsDevice::EngineDevice(device);
    const GraphicsFormatInternal internal = ToInternalFormat(format);
    if (engine && width != 0 && height != 0 && internal != GRAPHICS_FORMAT_NONE)
        texture_ = engine->CreateTexture(internal, width, height);
}

GsTexture::GsTexture(GraphicsFrame&& frame, GsDevice* device) {
    GraphicsDevice* engine = GsDevice::EngineDevice(device);
    // An empty frame is not moved from, so the caller's object stays as it was.
    if (engine && frame.width() != 0 && frame.height() != 0)
        texture_ = engine->CreateTexture(std::move(frame));
}

GsTexture::GsTexture(void* surface, GsDevice* device) {
    GraphicsDevice* engine = GsDevice::EngineDevice(device);
    if (engine && surface) texture_ = engine->CreateTexture(surface);
}

// The engine texture must outlive this wrapper, which will not delete it.
GsTexture::GsTexture(GraphicsTexture* borrowed) : texture_(borrowed), owner_(false) {}

GsTexture::~GsTexture() {
    if (owner_) delete texture_;
}

GraphicsFormatInternal GsTexture::ToInternalFormat(int32_t format) {
    // Callers may pass any integer, so both ends are checked before the cast below.
    if (format < FORMAT_RGBA || format > FORMAT_NV12) return GRAPHICS_FORMAT_NONE;
    // The engine's values are these shifted by one: BGRA, 1, becomes 2 and NV12, 5, becomes 6.
    // Both enums must therefore keep the same order when a format is added.
    return static_cast<GraphicsFormatInternal>(format + 1);
}

void GsTexture::Update(const uint8_t* bytes, uint32_t stride, Format format, uint32_t, uint32_t) {
    // The format only decides whether the upload happens and is not passed on to the engine
    // texture.
    if (texture_ && ToInternalFormat(format) != GRAPHICS_FORMAT_NONE) texture_->Update(bytes, stride);
}

void GsTexture::Update(void* surface) {
    if (texture_) texture_->Update(surface);
}

uint32_t GsTexture::width() const {
    return texture_ ? texture_->width() : 0;
}

uint32_t GsTexture::height() const {
    return texture_ ? texture_->height() : 0;
}

void GsTexture::SetRotation(float rotation) {
    if (texture_) texture_->SetRotation(rotation);
}

float GsTexture::rotation() const {
    return texture_ ? texture_->rotation() : 0.0f;
}

void* GsTexture::native_obj() const {
    return texture_ ? texture_->native_obj() : nullptr;
}
