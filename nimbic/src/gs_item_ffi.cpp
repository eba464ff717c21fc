/*
 * Forwards the item calls to the calling thread's bound C functions. Callers work in double while
 * sizes, positions and rotation cross the boundary as float, so the setters narrow their values
 * here. Item handles come in as Address and go out as raw pointers without a null check.
 */
#include "nimbic/gs_item_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsItem;
// Fills the details array completely: gsItemSetZValue, the last name, has index 26 and kCount is
// 27.
enum class Slot : std::size_t { NIMBIC_GS_ITEM_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
// The limit is met exactly, so this is the line that fails when the list grows; without it the new
// slot would index past the array.
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

Address GsItemFFI::createGsItem(double width, double height) {
    return Address(NIMBIC_BOUND(createGsItem)(static_cast<float>(width), static_cast<float>(height)));
}

void GsItemFFI::destroyGsItem(Address item) {
    NIMBIC_BOUND(destroyGsItem)(item.pointer());
}

void GsItemFFI::gsItemDisableDraw(Address item) {
    NIMBIC_BOUND(gsItemDisableDraw)(item.pointer());
}

void GsItemFFI::gsItemEnableDraw(Address item) {
    NIMBIC_BOUND(gsItemEnableDraw)(item.pointer());
}

// The pointers stay float here because a pointer to double could not be passed for them;
// GsItem::pos supplies the two variables and converts afterwards.
void GsItemFFI::gsItemGetPos(Address item, float* x, float* y) {
    NIMBIC_BOUND(gsItemGetPos)(item.pointer(), x, y);
}

double GsItemFFI::gsItemGetRotation(Address item) {
    return NIMBIC_BOUND(gsItemGetRotation)(item.pointer());
}

void GsItemFFI::gsItemGetSize(Address item, float* width, float* height) {
    NIMBIC_BOUND(gsItemGetSize)(item.pointer(), width, height);
}

std::int32_t GsItemFFI::gsItemGetZValue(Address item) {
    return NIMBIC_BOUND(gsItemGetZValue)(item.pointer());
}

bool GsItemFFI::gsItemIsHoverable(Address item) {
    return NIMBIC_BOUND(gsItemIsHoverable)(item.pointer());
}

bool GsItemFFI::gsItemIsKeepAspect(Address item) {
    return NIMBIC_BOUND(gsItemIsKeepAspect)(item.pointer());
}

bool GsItemFFI::gsItemIsSelectable(Address item) {
    return NIMBIC_BOUND(gsItemIsSelectable)(item.pointer());
}

bool GsItemFFI::gsItemIsSelected(Address item) {
    return NIMBIC_BOUND(gsItemIsSelected)(item.pointer());
}

bool GsItemFFI::gsItemIsVisible(Address item) {
    return NIMBIC_BOUND(gsItemIsVisible)(item.pointer());
}

// Both addresses are unwrapped the same way, so the compiler cannot tell them apart: the item goes
// first, then the buffer.
void GsItemFFI::gsItemSetConstantBuffer(Address item, Address buffer) {
    NIMBIC_BOUND(gsItemSetConstantBuffer)(item.pointer(), buffer.pointer());
}

void GsItemFFI::gsItemSetCropSize(Address item, double width, double height) {
    NIMBIC_BOUND(gsItemSetCropSize)(item.pointer(), static_cast<float>(width), static_cast<float>(height));
}

void GsItemFFI::gsItemSetHoverable(Address item, bool hoverable) {
    NIMBIC_BOUND(gsItemSetHoverable)(item.pointer(), hoverable);
}

void GsItemFFI::gsItemSetHovered(Address item, bool hovered) {
    NIMBIC_BOUND(gsItemSetHovered)(item.pointer(), hovered);
}

void GsItemFFI::gsItemSetKeepAspect(Address item, bool keep) {
    NIMBIC_BOUND(gsItemSetKeepAspect)(item.pointer(), keep);
}

void GsItemFFI::gsItemSetPos(Address item, double x, double y) {
    NIMBIC_BOUND(gsItemSetPos)(item.pointer(), static_cast<float>(x), static_cast<float>(y));
}

// Narrowing means that a value such as 0.1 reaches the library as about 0.1000000015, so do not
// compare a rotation read back with the one set for exact equality.
void GsItemFFI::gsItemSetRotation(Address item, double rotation) {
    NIMBIC_BOUND(gsItemSetRotation)(item.pointer(), static_cast<float>(rotation));
}

void GsItemFFI::gsItemSetSelectable(Address item, bool selectable) {
    NIMBIC_BOUND(gsItemSetSelectable)(item.pointer(), selectable);
}

void GsItemFFI::gsItemSetSelected(Address item, bool selected) {
    NIMBIC_BOUND(gsItemSetSelected)(item.pointer(), selected);
}

// The character pointer belongs to name and is valid only while name is alive and unchanged.
void GsItemFFI::gsItemSetShader(Address item, const std::string& name) {
    NIMBIC_BOUND(gsItemSetShader)(item.pointer(), name.c_str());
}

void GsItemFFI::gsItemSetSize(Address item, double width, double height) {
    NIMBIC_BOUND(gsItemSetSize)(item.pointer(), static_cast<float>(width), static_cast<float>(height));
}

// The textures address is that of an array of texture pointers, not of a texture. No count is
// passed, so the caller has to supply the full array; GsItem::setTexture builds one of four
// entries with null for the unused ones.
void GsItemFFI::gsItemSetTexture(Address item, Address textures) {
    NIMBIC_BOUND(gsItemSetTexture)(item.pointer(), textures.as<void* const>());
}

void GsItemFFI::gsItemSetVisible(Address item, bool visible) {
    NIMBIC_BOUND(gsItemSetVisible)(item.pointer(), visible);
}

// Unlike position and size, z stays a 32-bit integer all the way and is not rounded.
void GsItemFFI::gsItemSetZValue(Address item, std::int32_t z) {
    NIMBIC_BOUND(gsItemSetZValue)(item.pointer(), z);
}

}  // namespace nimbic
