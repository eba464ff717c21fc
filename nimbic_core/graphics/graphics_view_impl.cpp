/*
 * Holds a view's size, background colour and draw callback, each behind its own mutex, so changing
 * the size or colour does not wait for a running callback. Resize touches only the requested size;
 * Draw copies it into the drawn size before it runs the callback.
 */
#include "graphics/graphics_view_impl.h"

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"

GraphicsViewImpl::GraphicsViewImpl(unsigned width, unsigned height)
    : draw_width_(width), draw_height_(height), width_(width), height_(height) {}

void GraphicsViewImpl::Attach(DrawCallback* callback) {
    MutexLocker<Mutex> lock(callback_mutex_);
    callback_ = callback;
}

void GraphicsViewImpl::Detach() {
    MutexLocker<Mutex> lock(callback_mutex_);
    callback_ = nullptr;
}

bool GraphicsViewImpl::BindRenderTarget() {
    Logger::default_logger()->Warn("GraphicsView::BindRenderTarget is unimplemented");
    return false;
}

void GraphicsViewImpl::UnbindRenderTarget() {
    Logger::default_logger()->Warn("GraphicsView::UnbindRenderTarget is unimplemented");
}

unsigned GraphicsViewImpl::width() const {
    MutexLocker<Mutex> lock(size_mutex_);
    return width_;
}

unsigned GraphicsViewImpl::height() const {
    MutexLocker<Mutex> lock(size_mutex_);
    return height_;
}

void GraphicsViewImpl::Resize(unsigned width, unsigned height) {
    MutexLocker<Mutex> lock(size_mutex_);
    width_ = width;
    height_ = height;
}

void GraphicsViewImpl::SetBackgroundColor(float r, float g, float b, float a) {
    MutexLocker<Mutex> lock(color_mutex_);
    color_ = Color{r, g, b, a};
}

GraphicsViewImpl::Color GraphicsViewImpl::background_color() const {
    MutexLocker<Mutex> lock(color_mutex_);
    return color_;
}

void GraphicsViewImpl::Draw() {
    {
        // Both sides are copied under one lock, so a Resize on another thread cannot pair an old
        // width with a new height.
        MutexLocker<Mutex> lock(size_mutex_);
        draw_width_ = width_;
        draw_height_ = height_;
    }
    // Held throughout the call, so a Detach on another thread returns only after the running
    // callback has finished.
    MutexLocker<Mutex> lock(callback_mutex_);
    if (callback_) callback_->Draw();
}
