/*
 * Binds up to four borrowed textures to the units that match their slots and releases them again;
 * a null slot leaves its unit untouched.
 */
#include "graphics/graphics_texture_array.h"

#include "graphics/graphics_texture.h"

GraphicsTextureArray::GraphicsTextureArray(GraphicsTexture* texture0)
    : GraphicsTextureArray(texture0, nullptr, nullptr, nullptr) {}

GraphicsTextureArray::GraphicsTextureArray(GraphicsTexture* texture0, GraphicsTexture* texture1,
                                           GraphicsTexture* texture2, GraphicsTexture* texture3)
    : textures_{texture0, texture1, texture2, texture3} {}

void GraphicsTextureArray::Bind(unsigned exact_units) {
    for (int i = 0; i < 4; ++i) {
        if (!textures_[i]) continue;
        // With exact_units 5 (binary 101), slots 0 and 2 take the exact binding, slots 1 and 3 the
        // ordinary one.
        if ((exact_units >> i) & 1u) {
            textures_[i]->BindShaderResourceExact(i);
        } else {
            textures_[i]->BindShaderResource(i);
        }
    }
}

void GraphicsTextureArray::Unbind() {
    for (GraphicsTexture* texture : textures_) {
        if (texture) texture->ReleaseShaderResource();
    }
}
