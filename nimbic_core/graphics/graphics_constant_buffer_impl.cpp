/*
 * Fallback Update that drops the data and only logs a warning.
 */
#include "graphics/graphics_constant_buffer_impl.h"

#include "graphics/logger.h"

void GraphicsConstantBufferImpl::Update(const void*, unsigned) {
    Logger::default_logger()->Warn("ConstantBuffer::Update is unimplemented");
}
