/*
 * Runs a scene's draw callback under the scene lock and keeps the use count and the largest
 * requested shown size in atomics beside it. Size requests raise the two maxima until
 * TakeShownSize reads and zeroes them, so each take starts a new round.
 */
#include "graphics/graphics_scene_impl.h"

#include <algorithm>

#include "graphics/mutex_locker.h"

namespace {

// A failed exchange reloads seen, so the loop ends once the stored value has reached wanted; a
// smaller request never lowers it.
void RaiseTo(std::atomic<unsigned>& value, unsigned wanted) {
    unsigned seen = value.load();
    while (seen < wanted && !value.compare_exchange_weak(seen, wanted)) {
    }
}

}  // namespace

void GraphicsSceneImpl::Attach(DrawCallback* callback) {
    MutexLocker<Mutex> lock(mutex_);
    callback_ = callback;
}

void GraphicsSceneImpl::Detach() {
    MutexLocker<Mutex> lock(mutex_);
    callback_ = nullptr;
}

void GraphicsSceneImpl::Draw() {
    DrawOnGround([] {});
}

void GraphicsSceneImpl::DrawOnGround(const std::function<void()>& clear_ground) {
    MutexLocker<Mutex> lock(mutex_);
    if (callback_) {
        callback_->DrawOnGround(clear_ground);
    } else {
        clear_ground();
    }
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

// The sides are raised separately: in a 1920x1080 scene, requests of 640x700 and 800x450 leave
// 800x700.
void GraphicsSceneImpl::RequestShownSize(unsigned width, unsigned height) {
    if (width == 0 || height == 0) return;
    RaiseTo(requested_width_, std::min(width, width_));
    RaiseTo(requested_height_, std::min(height, height_));
}

void GraphicsSceneImpl::TakeShownSize(unsigned* width, unsigned* height) {
    *width = requested_width_.exchange(0);
    *height = requested_height_.exchange(0);
}
