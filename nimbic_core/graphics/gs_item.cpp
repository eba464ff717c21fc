#include "graphics/gs_item.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_item.h"
#include "graphics/gs_device.h"

void GsItemOnTick::OnTick() {
    item_->TickSource();
}

namespace {

std::atomic<uint64_t> z_epoch{0};

}  // namespace

void GsItem::SetZ(int32_t z) {
    // A race with a sort on another thread goes either way, as the value itself does.
    if (z_.exchange(z, std::memory_order_relaxed) != z && listings_.load() > 0) z_epoch.fetch_add(1);
}

uint64_t GsItem::ZEpoch() {
    return z_epoch.load();
}

GsItem::GsItem(GsDevice* device) {
    if (GraphicsDevice* engine = GsDevice::EngineDevice(device)) engine_item_.emplace(engine->gs_context());
}

GsItem::GsItem(const gs_vec2& size, GsDevice* device) : GsItem(device) {
    creation_size_ = size;
    size_.store(size);
}

GsItem::GsItem(float width, float height, GsDevice* device) : GsItem(gs_vec2{width, height}, device) {}

GsItem::~GsItem() {
    // Unregisters from the engine context before the adapter goes.
    if (engine_item_ && !detached_for_destruction_ && ever_attached_.load()) engine_item_->Detach();
}

void GsItem::Attach() {
    if (attached_.exchange(true)) return;
    if (!engine_item_) return;
    ever_attached_.store(true);  // before the engine can know the item
    engine_item_->Attach(&tick_);
}

// Also when not attached: the engine item is unregistered either way, unless the item was never attached.
// Then an Attach racing with this call has not reached the engine yet, which ends as if this call came
// first. Items of a scene that no view or output has used never take the engine's lock.
void GsItem::Detach() {
    if (engine_item_ && ever_attached_.load()) engine_item_->Detach();
    attached_.store(false);
}

void GsItem::SetVisible(bool visible) {
    visible_.store(visible, std::memory_order_relaxed);
    if (!visible) selected_.store(false, std::memory_order_relaxed);
}
