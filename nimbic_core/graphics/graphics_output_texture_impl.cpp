/*
 * Keeps the borrowed callback of a texture output and swaps it under callback_mutex_; Output here
 * only logs a warning and delivers nothing.
 */
#include "graphics/graphics_output_texture_impl.h"

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/util_math.h"

// The frame duration is one second in nanoseconds divided by fps; 0 counts as 30, which keeps the
// divisor from being zero.
GraphicsOutputTextureImpl::GraphicsOutputTextureImpl(GraphicsScene* scene, unsigned width, unsigned height,
                                                     unsigned fps)
    : scene_(scene),
      width_(width),
      height_(height),
      frame_duration_(util_mul_div64(1000000000ULL, 1, fps ? fps : 30)) {}

void GraphicsOutputTextureImpl::Attach(TextureOutputCallback* callback) {
    MutexLocker<Mutex> lock(callback_mutex_);
    callback_ = callback;
}

void GraphicsOutputTextureImpl::Detach() {
    MutexLocker<Mutex> lock(callback_mutex_);
    callback_ = nullptr;
}

void GraphicsOutputTextureImpl::Output(uint64_t, int) {
    Logger::default_logger()->Warn("GraphicsOutputTextureImpl::Output is unimplemented");
}
