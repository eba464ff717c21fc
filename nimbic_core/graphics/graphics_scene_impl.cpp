#include "graphics/graphics_scene_impl.h"

#include "graphics/mutex_locker.h"

void GraphicsSceneImpl::Attach(DrawCallback* callback) {
    MutexLocker<Mutex> lock(mutex_);
    callback_ = callback;
}

void GraphicsSceneImpl::Detach() {
    MutexLocker<Mutex> lock(mutex_);
    callback_ = nullptr;
}

void GraphicsSceneImpl::Draw() {
    MutexLocker<Mutex> lock(mutex_);
    if (callback_) callback_->Draw();
}

unsigned GraphicsSceneImpl::AddRef() {
    return use_count_.fetch_add(1, std::memory_order_seq_cst) + 1;
}

unsigned GraphicsSceneImpl::ReleaseRef() {
    return use_count_.fetch_sub(1, std::memory_order_seq_cst) - 1;
}

bool GraphicsSceneImpl::HasRef() const {
    return use_count_.load(std::memory_order_seq_cst) != 0;
}
