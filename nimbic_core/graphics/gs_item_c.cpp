// The item family of the C interface. An item handle is the address of a GsItemToolkit; every function
// ignores a null item and answers 0, false or nothing.

#include "graphics/gs_c_api.h"
#include "graphics/gs_item_toolkit.h"
#include "graphics/ref_counted_object.h"

namespace {

GsItemToolkit* Item(void* handle) {
    // The cast back is sound only for an address that became a void* as a GsItemToolkit*;
    // createGsItem converts before returning for that reason.
    return static_cast<GsItemToolkit*>(handle);
}

}  // namespace

void* createGsItem(float width, float height) {
    auto* item = new RefCountedObject<GsItemToolkit>(width, height);
    // This reference belongs to the handle and is the one destroyGsItem gives back.
    item->AddRef();
    // Converted to the base type first: a RefCountedObject pointer turned straight into void* need
    // not hold the address that Item() expects.
    return static_cast<GsItemToolkit*>(item);
}

void destroyGsItem(void* item) {
    // Gives up the handle's reference only. An item still in a scene's list is held by that list
    // and outlives this call, but the caller must not use the handle again.
    if (item) Item(item)->Release();
}

void gsItemSetPos(void* item, float x, float y) {
    if (item) Item(item)->MoveTo(gs_vec2{x, y});
}

void gsItemGetPos(void* item, float* x, float* y) {
    if (!item) return;
    // Read once, so both coordinates come from the same value. Either output may be null; with a
    // null item neither is written, so the caller's variables keep what they held.
    const gs_vec2 pos = Item(item)->pos();
    if (x) *x = pos.x;
    if (y) *y = pos.y;
}

void gsItemSetSize(void* item, float width, float height) {
    if (item) Item(item)->Resize(gs_vec2{width, height});
}

void gsItemGetSize(void* item, float* width, float* height) {
    if (!item) return;
    const gs_vec2 size = Item(item)->size();
    if (width) *width = size.x;
    if (height) *height = size.y;
}

void gsItemSetZValue(void* item, int32_t z) {
    if (item) Item(item)->SetZ(z);
}

int32_t gsItemGetZValue(void* item) {
    return item ? Item(item)->z() : 0;
}

void gsItemSetRotation(void* item, float rotation) {
    if (item) Item(item)->SetRotation(rotation);
}

float gsItemGetRotation(void* item) {
    return item ? Item(item)->rotation() : 0.0f;
}

void gsItemSetVisible(void* item, bool visible) {
    if (item) Item(item)->SetVisible(visible);
}

bool gsItemIsVisible(void* item) {
    return item ? Item(item)->visible() : false;
}

void gsItemSetSelected(void* item, bool selected) {
    if (item) Item(item)->SetSelected(selected);
}

bool gsItemIsSelected(void* item) {
    return item ? Item(item)->selected() : false;
}

void gsItemSetSelectable(void* item, bool selectable) {
    if (item) Item(item)->SetSelectable(selectable);
}

bool gsItemIsSelectable(void* item) {
    return item ? Item(item)->selectable() : false;
}

void gsItemSetHovered(void* item, bool hovered) {
    if (item) Item(item)->SetHovered(hovered);
}

bool gsItemIsHovered(void* item) {
    return item ? Item(item)->hovered() : false;
}

void gsItemSetHoverable(void* item, bool hoverable) {
    if (item) Item(item)->SetHoverable(hoverable);
}

bool gsItemIsHoverable(void* item) {
    return item ? Item(item)->hoverable() : false;
}

void gsItemSetKeepAspect(void* item, bool keep) {
    if (item) Item(item)->SetKeepAspect(keep);
}

bool gsItemIsKeepAspect(void* item) {
    return item ? Item(item)->is_keep_aspect() : false;
}

void gsItemEnableDraw(void* item) {
    if (item) Item(item)->EnableDraw();
}

void gsItemDisableDraw(void* item) {
    if (item) Item(item)->DisableDraw();
}

void gsItemSetShader(void* item, const char* name) {
    // The name is copied into the item. Null is stored as an empty name, with which the item draws
    // nothing.
    if (item) Item(item)->SetShader(name);
}

void gsItemSetTexture(void* item, void* const* textures) {
    if (!item) return;
    // Starts as four nulls, so a null array clears every texture. Otherwise all four entries are
    // read: the caller's array must have four, with null for an unused one. The item takes its own
    // references and does not keep the array.
    GsTextureWrapper* slots[4] = {};
    for (int i = 0; textures && i < 4; ++i)
        slots[i] = static_cast<GsTextureWrapper*>(textures[i]);
    Item(item)->SetTexture(slots);
}

void gsItemSetConstantBuffer(void* item, void* buffer) {
    if (item) Item(item)->SetConstantBuffer(static_cast<GsConstantBufferWrapper*>(buffer));
}

void gsItemSetCropSize(void* item, float width, float height) {
    // The crop only supplies an aspect ratio for the drawn size, when the item keeps its aspect
    // and both sides are positive: 1920 by 1080 in a 400 by 400 item draws 400 by 225. Failing
    // that, the first texture's ratio is used.
    if (item) Item(item)->SetCropSize(gs_vec2{width, height});
}
