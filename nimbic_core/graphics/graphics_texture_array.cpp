#include "graphics/graphics_texture_array.h"

#include "graphics/graphics_texture.h"

GraphicsTextureArray::GraphicsTextureArray(GraphicsTexture* texture0)
    : GraphicsTextureArray(texture0, nullptr, nullptr, nullptr) {}

GraphicsTextureArray::GraphicsTextureArray(GraphicsTexture* texture0, GraphicsTexture* texture1,
                                           GraphicsTexture* texture2, GraphicsTexture* texture3)
    : textures_{texture0, texture1, texture2, texture3} {}

void GraphicsTextureArray::Bind(bool exact_first) {
    if (textures_[0]) {
        if (exact_first) {
            textures_[0]->BindShaderResourceExact(0);
        } else {
            textures_[0]->BindShaderResource(0);
        }
    }
    for (int i = 1; i < 4; ++i) {
        if (textures_[i]) textures_[i]->BindShaderResource(i);
    }
}

void GraphicsTextureArray::Unbind() {
    for (GraphicsTexture* texture : textures_) {
        if (texture) texture->ReleaseShaderResource();
    }
}
