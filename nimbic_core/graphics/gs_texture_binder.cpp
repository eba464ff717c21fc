/*
 * Binds the engine textures behind up to four wrappers when a scope opens and unbinds the same set
 * when it closes.
 */
#include "graphics/gs_texture_binder.h"

#include "graphics/graphics_texture_array.h"
#include "graphics/gs_texture.h"

namespace {

// A null keeps its place in the argument list, so the textures after it hold their unit numbers.
GraphicsTexture* EngineTexture(GsTexture* texture) {
    return texture ? texture->impl() : nullptr;
}

}  // namespace

GsTextureBinder::GsTextureBinder(GsTexture* texture0, GsTexture* texture1, GsTexture* texture2,
                                 GsTexture* texture3)
    : array_(std::make_unique<GraphicsTextureArray>(EngineTexture(texture0), EngineTexture(texture1),
                                                    EngineTexture(texture2), EngineTexture(texture3))) {
    array_->Bind();
}

GsTextureBinder::~GsTextureBinder() {
    array_->Unbind();
}
