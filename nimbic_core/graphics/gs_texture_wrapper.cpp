/*
 * Keeps one heap-allocated GsTexture behind an atomic pointer, filled at construction and deleted
 * either by DropTexture or by the destructor.
 */
#include "graphics/gs_texture_wrapper.h"

#include "graphics/gs_texture.h"

GsTextureWrapper::GsTextureWrapper(const uint8_t* bytes, uint32_t stride, int32_t format, uint32_t width,
                                   uint32_t height, GraphicsRowOrder rows) {
    // Codes 4 and 5 exist in the enum but fall outside this range, so they leave the pointer null.
    if (format >= GsTexture::FORMAT_RGBA && format <= GsTexture::FORMAT_RG8)
        texture_.store(new GsTexture(bytes, stride, static_cast<GsTexture::Format>(format), width, height,
                                     nullptr, rows));
}

GsTextureWrapper::GsTextureWrapper(GraphicsTexture* texture) {
    if (texture) texture_.store(new GsTexture(texture));
}

GsTextureWrapper::~GsTextureWrapper() {
    delete texture_.load();
}

void GsTextureWrapper::DropTexture() {
    // The pointer is emptied before the delete, and the destructor later deletes null, which does
    // nothing.
    delete texture_.exchange(nullptr);
}
