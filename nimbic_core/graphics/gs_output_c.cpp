// The filter, raw-output and surface-output families of the C interface: plain objects, deleted by their
// destroy function (which detaches or stops them first).

#include "graphics/gs_c_api.h"
#include "graphics/gs_device.h"
#include "graphics/gs_filter_toolkit.h"
#include "graphics/gs_output_raw_toolkit.h"
#include "graphics/gs_output_tex_toolkit.h"
#include "graphics/gs_scene.h"

namespace {

// The handle must come from createGsFilter: a void pointer cast back to a type other than the one
// it was made from is undefined, and the cast cannot detect it.
GsFilterToolkit* Filter(void* handle) {
    return static_cast<GsFilterToolkit*>(handle);
}

GsOutputRawToolkit* Raw(void* handle) {
    return static_cast<GsOutputRawToolkit*>(handle);
}

GsOutputTexToolkit* Surface(void* handle) {
    return static_cast<GsOutputTexToolkit*>(handle);
}

}  // namespace

void* createGsFilter(uint32_t width, uint32_t height) {
    // The size is checked before anything is built, so a refused size costs nothing and the caller
    // sees null.
    if (!GsDevice::FitsDefaultDevice(width, height, "createGsFilter")) return nullptr;
    return new GsFilterToolkit(width, height);
}

void destroyGsFilter(void* filter) {
    // Deleting null does nothing, so a null handle needs no check here.
    delete Filter(filter);
}

void gsFilterAttach(void* filter) {
    if (filter) Filter(filter)->Attach();
}

void gsFilterDetach(void* filter) {
    if (filter) Filter(filter)->Detach();
}

void gsFilterGetSize(void* filter, uint32_t* width, uint32_t* height) {
    if (!filter) return;
    // Either out pointer may be null to ask for one dimension only. With a null filter neither is
    // written, so the caller's variables keep their old values.
    if (width) *width = Filter(filter)->width();
    if (height) *height = Filter(filter)->height();
}

void gsFilterSetSize(void* filter, uint32_t width, uint32_t height) {
    if (filter) Filter(filter)->Resize(width, height);
}

void gsFilterSetGsItem(void* filter, void* item) {
    // A null item is passed on to SetItem rather than filtered out here.
    if (filter) Filter(filter)->SetItem(static_cast<GsItemToolkit*>(item));
}

void* gsFilterGetOutputTexture(void* filter) {
    if (!filter) return nullptr;
    GsTextureWrapper* texture = Filter(filter)->texture_wrapper();
    if (!texture) return nullptr;
    // The caller must release this reference; a null answer carries none.
    texture->AddRef();  // handed to the caller
    return texture;
}

void* createGsOutputRaw(void* scene, uint32_t width, uint32_t height) {
    if (!GsDevice::FitsDefaultDevice(width, height, "createGsOutputRaw")) return nullptr;
    // The output takes its own reference to the scene, so the caller's handle may be destroyed
    // while the output lives. A null scene is accepted and simply not held.
    return new GsOutputRawToolkit(static_cast<GsScene*>(scene), width, height);
}

void destroyGsOutputRaw(void* output) {
    delete Raw(output);
}

bool gsOutputRawStart(void* output, GsRawFrameCallback callback) {
    return output ? Raw(output)->Start(callback) : false;
}

void gsOutputRawStop(void* output) {
    if (output) Raw(output)->Stop();
}

void* createGsOutputSurface(void* scene, void* surface, uint32_t width, uint32_t height) {
    if (!GsDevice::FitsDefaultDevice(width, height, "createGsOutputSurface")) return nullptr;
    return new GsOutputTexToolkit(static_cast<GsScene*>(scene), surface, width, height);
}

void destroyGsOutputSurface(void* output) {
    delete Surface(output);
}

bool gsOutputSurfaceStart(void* output) {
    // False means a null handle or that no view could be created.
    return output ? Surface(output)->Start() : false;
}

void gsOutputSurfaceStop(void* output) {
    if (output) Surface(output)->Stop();
}
