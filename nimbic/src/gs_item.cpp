/*
 * Owns one native item through its handle, with 0 for none, and passes property reads and writes
 * straight to the media core without caching them. The setters are const because they change the
 * native item and not the handle. Moves transfer the handle, and destroy() releases it at the end.
 */
#include "nimbic/gs_item.h"

#include <utility>

#include "detail/guarded_call.h"
#include "nimbic/gs_constant_buffer.h"
#include "nimbic/gs_item_ffi.h"
#include "nimbic/gs_texture.h"

namespace nimbic {

GsItem GsItem::create(double width, double height) {
    return GsItem(GsItemFFI::createGsItem(width, height).value());
}

GsItem::GsItem(GsItem&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

GsItem& GsItem::operator=(GsItem&& other) noexcept {
    if (this != &other) {
        // Releases the item held so far, which would otherwise be lost when the handle is
        // replaced.
        detail::guardedCall("GsItem release", [this] { destroy(); });
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

GsItem::~GsItem() {
    detail::guardedCall("GsItem release", [this] { destroy(); });
}

// Read through two float out-parameters that start at 0, so the result is defined even if the call
// writes nothing.
Offset GsItem::pos() const {
    float x = 0;
    float y = 0;
    GsItemFFI::gsItemGetPos(handle_, &x, &y);
    return {x, y};
}

void GsItem::setPos(Offset pos) const {
    GsItemFFI::gsItemSetPos(handle_, pos.x, pos.y);
}

Size GsItem::size() const {
    float width = 0;
    float height = 0;
    GsItemFFI::gsItemGetSize(handle_, &width, &height);
    return {width, height};
}

void GsItem::setSize(Size size) const {
    GsItemFFI::gsItemSetSize(handle_, size.width, size.height);
}

double GsItem::rotation() const {
    return GsItemFFI::gsItemGetRotation(handle_);
}

void GsItem::setRotation(double rotation) const {
    GsItemFFI::gsItemSetRotation(handle_, rotation);
}

std::int32_t GsItem::z() const {
    return GsItemFFI::gsItemGetZValue(handle_);
}

void GsItem::setZ(std::int32_t z) const {
    GsItemFFI::gsItemSetZValue(handle_, z);
}

bool GsItem::isKeepAspect() const {
    return GsItemFFI::gsItemIsKeepAspect(handle_);
}

void GsItem::setKeepAspect(bool keep) const {
    GsItemFFI::gsItemSetKeepAspect(handle_, keep);
}

void GsItem::setSelected(bool selected) const {
    GsItemFFI::gsItemSetSelected(handle_, selected);
}

bool GsItem::isVisible() const {
    return GsItemFFI::gsItemIsVisible(handle_);
}

void GsItem::setVisible(bool visible) const {
    GsItemFFI::gsItemSetVisible(handle_, visible);
}

void GsItem::setSelectable(bool selectable) const {
    GsItemFFI::gsItemSetSelectable(handle_, selectable);
}

void GsItem::setHoverable(bool hoverable) const {
    GsItemFFI::gsItemSetHoverable(handle_, hoverable);
}

void GsItem::setHovered(bool hovered) const {
    GsItemFFI::gsItemSetHovered(handle_, hovered);
}

void GsItem::cropSize(Size size) const {
    GsItemFFI::gsItemSetCropSize(handle_, size.width, size.height);
}

void GsItem::setShader(const std::string& name) const {
    GsItemFFI::gsItemSetShader(handle_, name);
}

void GsItem::enableDraw() const {
    GsItemFFI::gsItemEnableDraw(handle_);
}

void GsItem::disableDraw() const {
    GsItemFFI::gsItemDisableDraw(handle_);
}

// Sets all four texture slots in one call. A null argument gives a null entry and the others keep
// their places: (a, null, b, null) arrives as slot 0 = a and slot 2 = b.
void GsItem::setTexture(const GsTexture* texture, const GsTexture* texture1, const GsTexture* texture2,
                        const GsTexture* texture3) const {
    void* slots[4] = {};
    const GsTexture* given[4] = {texture, texture1, texture2, texture3};
    for (int i = 0; i < 4; ++i)
        slots[i] = given[i] ? Address(given[i]->handle()).pointer() : nullptr;
    // The array's address is passed, and the array is gone once this method returns.
    GsItemFFI::gsItemSetTexture(handle_, slots);
}

// Passes the buffer's handle only. The GsConstantBuffer object still owns it and will destroy it,
// and no reference to that object is kept here.
void GsItem::setConstantBuffer(const GsConstantBuffer& buffer) const {
    GsItemFFI::gsItemSetConstantBuffer(handle_, buffer.handle());
}

// Does nothing for a moved-from item. The handle is cleared last, so it still names the item if
// the destroy call throws.
void GsItem::destroy() {
    if (handle_ == 0) return;
    GsItemFFI::destroyGsItem(handle_);
    handle_ = 0;
}

}  // namespace nimbic
