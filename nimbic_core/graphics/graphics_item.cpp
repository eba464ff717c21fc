/*
 * Calls a borrowed tick callback under the item lock; Attach and Detach call the context only
 * while they are not holding that lock themselves.
 */
#include "graphics/graphics_item.h"

#include "graphics/graphics_context.h"
#include "graphics/mutex_locker.h"

void GraphicsItem::Attach(TickCallback* callback) {
    {
        MutexLocker<Mutex> lock(mutex_);
        callback_ = callback;
    }
    if (context_) context_->AddItem(this);
}

void GraphicsItem::Detach() {
    if (context_) context_->RemoveItem(this);
    MutexLocker<Mutex> lock(mutex_);
    callback_ = nullptr;
}

void GraphicsItem::Tick() {
    MutexLocker<Mutex> lock(mutex_);
    if (callback_) callback_->OnTick();
}
