// The scene family of the C interface. A scene handle is the address of a GsScene; item handles are
// addresses of GsItemToolkit objects.

#include "graphics/gs_c_api.h"
#include "graphics/gs_device.h"
#include "graphics/gs_item_toolkit.h"
#include "graphics/gs_scene.h"
#include "graphics/ref_counted_object.h"

namespace {

GsScene* Scene(void* handle) {
    return static_cast<GsScene*>(handle);
}

// Goes through GsItemToolkit because that is the address the handle holds; casting the void
// pointer straight to GsItem would skip any base class adjustment.
GsItem* Item(void* handle) {
    return static_cast<GsItemToolkit*>(handle);
}

// Carries the caller's array and the fill position through the user pointer of EnumItems, whose
// callback is a plain function pointer and cannot capture.
struct ItemsOut {
    void** items;
    uint32_t max_count;
    uint32_t written;
};

}  // namespace

void* createGsScene(uint32_t width, uint32_t height) {
    if (!GsDevice::FitsDefaultDevice(width, height, "createGsScene")) return nullptr;
    auto* scene = new RefCountedObject<GsScene>(width, height);
    // This is the caller's reference, given back by destroyGsScene. Outputs hold their own, so the
    // scene may outlive its handle.
    scene->AddRef();
    // Converted to GsScene before it becomes a void pointer, to match the cast in Scene().
    return static_cast<GsScene*>(scene);
}

void destroyGsScene(void* scene) {
    if (scene) Scene(scene)->Release();
}

void gsSceneGetSize(void* scene, uint32_t* width, uint32_t* height) {
    if (!scene) return;
    if (width) *width = Scene(scene)->width();
    if (height) *height = Scene(scene)->height();
}

void gsSceneAddItem(void* scene, void* item) {
    if (scene && item) Scene(scene)->AddItem(Item(item));
}

void gsSceneRemoveItem(void* scene, void* item) {
    if (scene && item) Scene(scene)->RemoveItem(Item(item));
}

void gsSceneSortItem(void* scene) {
    if (scene) Scene(scene)->SortItem();
}

uint32_t gsSceneItemCount(void* scene) {
    return scene ? Scene(scene)->item_count() : 0;
}

uint32_t gsSceneGetItems(void* scene, void** items, uint32_t max_count) {
    if (!scene || !items || max_count == 0) return 0;
    ItemsOut out{items, max_count, 0};
    Scene(scene)->EnumItems(
        [](GsItem* item, void* user) {
            auto* o = static_cast<ItemsOut*>(user);
            if (o->written >= o->max_count) return false;
            item->AddRef();  // handed to the caller
            // Converted back to the toolkit type so that the stored handle is one Item() can read.
            o->items[o->written++] = static_cast<GsItemToolkit*>(item);
            // Stops as soon as the array is full: with max_count 2 and five items, the second call
            // raises written to 2 and answers false, and the other three gain no reference.
            return o->written < o->max_count;
        },
        &out);
    return out.written;
}
