// The texture, context and constant-buffer families of the C interface. A texture handle is the address
// of a GsTextureWrapper, a constant-buffer handle that of a GsConstantBufferWrapper.

#include "graphics/graphics_texture.h"
#include "graphics/gs_c_api.h"
#include "graphics/gs_constant_buffer_wrapper.h"
#include "graphics/gs_context_default.h"
#include "graphics/gs_device.h"
#include "graphics/gs_texture.h"
#include "graphics/gs_texture_wrapper.h"
#include "graphics/ref_counted_object.h"

namespace {

// Looks through two layers, either of which may be empty: the handle's wrapper may hold no
// texture, and that texture may have no engine object. Callers have a single null to test for all
// these cases.
GraphicsTexture* EngineTexture(void* handle) {
    GsTexture* texture = handle ? static_cast<GsTextureWrapper*>(handle)->texture() : nullptr;
    return texture ? texture->impl() : nullptr;
}

GsConstantBufferWrapper* Buffer(void* handle) {
    return static_cast<GsConstantBufferWrapper*>(handle);
}

}  // namespace

// A format code the wrapper does not take still gives a non-null handle; it just holds no texture,
// so binding it returns false.
void* createGsTexture(const uint8_t* bytes, uint32_t stride, int format, uint32_t width, uint32_t height) {
    auto* texture = new RefCountedObject<GsTextureWrapper>(bytes, stride, format, width, height);
    // This reference belongs to the caller, who gives it back through destroyGsTexture.
    texture->AddRef();
    // The cast decides which address leaves as void*. The other functions cast the handle straight
    // back to GsTextureWrapper*, which is valid only if that exact pointer type went in.
    return static_cast<GsTextureWrapper*>(texture);
}

void* createGsTextureBottomUp(const uint8_t* bytes, uint32_t stride, int format, uint32_t width,
                              uint32_t height) {
    auto* texture = new RefCountedObject<GsTextureWrapper>(bytes, stride, format, width, height,
                                                           GraphicsRowOrder::BottomFirst);
    texture->AddRef();
    return static_cast<GsTextureWrapper*>(texture);
}

// Gives up one reference, so the wrapper lives on while someone else still holds one.
void destroyGsTexture(void* texture) {
    if (texture) static_cast<GsTextureWrapper*>(texture)->Release();
}

bool gsTextureBindShaderResource(void* texture, int32_t unit) {
    GraphicsTexture* engine = EngineTexture(texture);
    return engine ? engine->BindShaderResource(unit) : false;
}

void gsTextureUnbindShaderResource(void* texture) {
    if (GraphicsTexture* engine = EngineTexture(texture)) engine->ReleaseShaderResource();
}

bool gsContextBindShader(const char* name) {
    return GsContextDefault::BindShader(name);
}

void gsContextUnbindShader(void) {
    GsContextDefault::UnbindShader();
}

void gsContextSetViewport(uint32_t width, uint32_t height) {
    GsContextDefault::SetViewport(0, 0, width, height);
}

// The position is that of the rectangle's centre, measured from the target's centre: 0, 0 puts it
// in the middle whatever its size.
void gsContextDrawRect(float x, float y, float width, float height, float rotation, float target_width,
                       float target_height) {
    GsContextDefault::DrawRect(gs_transform({x, y}, {width, height}, rotation),
                               {target_width, target_height});
}

void* createGsConstantBuffer(uint32_t size) {
    // Checked before anything is allocated, so a refused size gives null and there is nothing to
    // destroy.
    if (!GsDevice::FitsConstantBuffer(size, "createGsConstantBuffer")) return nullptr;
    auto* buffer = new RefCountedObject<GsConstantBufferWrapper>(size);
    buffer->AddRef();
    return static_cast<GsConstantBufferWrapper*>(buffer);
}

void destroyGsConstantBuffer(void* buffer) {
    if (buffer) Buffer(buffer)->Release();
}

void gsConstantBufferUpdate(void* buffer, const void* data, uint32_t size) {
    if (buffer) Buffer(buffer)->Update(data, size);
}
