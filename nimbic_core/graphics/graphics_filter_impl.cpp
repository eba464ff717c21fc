/*
 * Forwards each draw to a borrowed callback while holding the filter lock, so Detach waits out a
 * draw running on another thread, and later draws do nothing until a callback is attached again.
 */
#include "graphics/graphics_filter_impl.h"

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"

void GraphicsFilterImpl::Attach(DrawCallback* callback) {
    MutexLocker<Mutex> lock(mutex_);
    callback_ = callback;
}

void GraphicsFilterImpl::Detach() {
    MutexLocker<Mutex> lock(mutex_);
    callback_ = nullptr;
}

void GraphicsFilterImpl::Draw() {
    MutexLocker<Mutex> lock(mutex_);
    if (callback_) callback_->Draw();
}

void GraphicsFilterImpl::Resize(unsigned width, unsigned height) {
    width_.store(width, std::memory_order_relaxed);
    height_.store(height, std::memory_order_relaxed);
}

GraphicsTexture* GraphicsFilterImpl::texture() {
    Logger::default_logger()->Warn("GraphicsFilter::texture() is unimplemented");
    return nullptr;
}
