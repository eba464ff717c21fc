/*
 * Draws one replaceable item into the filter's texture. SetItem and Draw share item_ under mutex_,
 * held just long enough to swap or copy the reference.
 */
#include "graphics/gs_filter_toolkit.h"

#include "graphics/graphics_filter.h"
#include "graphics/gs_device.h"
#include "graphics/mutex_locker.h"
#include "graphics/ref_counted_object.h"

GsFilterToolkit::GsFilterToolkit(uint32_t width, uint32_t height)
    : GsFilter(width, height),
      output_(new RefCountedObject<GsTextureWrapper>(impl() ? impl()->texture() : nullptr)) {}

GsFilterToolkit::~GsFilterToolkit() {
    // Comes first, so that no engine draw uses the members torn down below.
    Detach();
    {
        GsDeviceLocker lock;
        output_->DropTexture();
    }
    SetItem(nullptr);
    output_ = nullptr;
}

void GsFilterToolkit::SetItem(GsItemToolkit* item) {
    scoped_refptr<GsItemToolkit> incoming(item);
    MutexLocker<Mutex> lock(mutex_);
    // incoming now holds the old item and, declared before lock, releases it after the unlock.
    item_.swap(incoming);
}

void GsFilterToolkit::Draw() {
    const uint32_t w = width();
    const uint32_t h = height();
    scoped_refptr<GsItemToolkit> item;
    {
        MutexLocker<Mutex> lock(mutex_);
        item = item_;
    }
    if (item) item->Draw(static_cast<int32_t>(w), static_cast<int32_t>(h));
}
