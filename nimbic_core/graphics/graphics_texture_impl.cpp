/*
 * Answers null for the native object and logs a warning.
 */
#include "graphics/graphics_texture_impl.h"

#include "graphics/logger.h"

void* GraphicsTextureImpl::native_obj() {
    Logger::default_logger()->Warn("GraphicsTexture::native_obj is unimplemented");
    return nullptr;
}
