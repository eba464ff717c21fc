// The view family of the C interface. A view handle is the address of a GsViewToolkit.

#include "graphics/graphics_view.h"
#include "graphics/gs_c_api.h"
#include "graphics/gs_device.h"
#include "graphics/gs_scene.h"
#include "graphics/gs_view_toolkit.h"
#include "graphics/ref_counted_object.h"

namespace {

// Names the same type createGsView converted to void*; casting to a base class here instead could
// give a wrong address.
GsViewToolkit* View(void* handle) {
    return static_cast<GsViewToolkit*>(handle);
}

}  // namespace

void gsViewSetDrawFunction(GsDrawFunction hook) {
    GsViewToolkit::SetDrawFunction(hook);
}

void* createGsView(uint32_t width, uint32_t height, GsPresentCallback present, void* user) {
    if (!GsDevice::FitsDefaultDevice(width, height, "createGsView")) return nullptr;
    auto* view = new RefCountedObject<GsViewToolkit>(width, height, present, user);
    // The caller's reference, given back by destroyGsView.
    view->AddRef();
    return static_cast<GsViewToolkit*>(view);
}

// Gives null for any arguments. The other functions here accept a null handle, so a caller may
// pass the result on.
void* createGsViewForNativeWindow(int32_t, int32_t, void*) {
    return nullptr;
}

void destroyGsView(void* view) {
    if (!view) return;
    // Under the engine lock, so the last reference never goes while another thread's display step is
    // about to draw the view (a draw takes a reference of its own).
    GsDeviceLocker lock;
    View(view)->Release();
}

// With a null view the outputs are left as they were, so the caller should set them beforehand.
// Either pointer may be null when only one side is wanted.
void gsViewGetSize(void* view, uint32_t* width, uint32_t* height) {
    if (!view) return;
    if (width) *width = View(view)->width();
    if (height) *height = View(view)->height();
}

void gsViewSetSize(void* view, uint32_t width, uint32_t height) {
    // A size that does not fit is dropped and the view keeps the one it had.
    if (view && GsDevice::FitsDefaultDevice(width, height, "gsViewSetSize"))
        View(view)->Resize(width, height);
}

void gsViewSetPreviewPadding(void* view, float padding) {
    if (view) View(view)->SetPreviewPadding(padding);
}

void gsViewSetBackground(void* view, float r, float g, float b, float a) {
    if (view) View(view)->SetBackgroundColor(r, g, b, a);
}

void gsViewAttach(void* view) {
    if (view) View(view)->Attch();
}

void gsViewDetach(void* view) {
    if (view) View(view)->Detach();
}

void gsViewSetScene(void* view, void* scene) {
    if (view) View(view)->SetScene(static_cast<GsScene*>(scene));
}

void* gsViewGetScene(void* view) {
    if (!view) return nullptr;
    // Hands the reference taken by scene_ptr over to the caller, who has to release it; null when
    // no scene is set.
    return View(view)->scene_ptr().release();
}

float gsViewGetPreviewScale(void* view) {
    if (!view) return 0.0f;
    // The fit to the view times the user's own zoom: a fit of 0.5 with a user scale of 2 gives 1.
    return View(view)->preview_scale() * View(view)->user_scale();
}

void gsViewGetPreviewOffset(void* view, float* x, float* y) {
    if (!view) return;
    // Loaded once as a pair, so x and y come from the same fit even if another thread resizes the
    // view meanwhile.
    const gs_vec2 offset = View(view)->preview_offset();
    if (x) *x = offset.x;
    if (y) *y = offset.y;
}

// NaN removes the guide, since DefaultDraw skips a guide whose position is NaN.
void gsViewSetClampX(void* view, float x) {
    if (view) View(view)->SetClampX(x);
}

void gsViewSetClampY(void* view, float y) {
    if (view) View(view)->SetClampY(y);
}

// A null view reads 0, which is also the position of a guide through the centre; a guide that is
// not set reads NaN.
float gsViewGetClampX(void* view) {
    return view ? View(view)->clamp_x() : 0.0f;
}

float gsViewGetClampY(void* view) {
    return view ? View(view)->clamp_y() : 0.0f;
}

void gsViewDrawScene(void* view, uint32_t width, uint32_t height) {
    if (view) View(view)->DrawSceneTexture(width, height);
}

void gsViewPresent(void*) {
    // Presentation happens inside the display step.
}

void gsViewSetUserScale(void* view, float scale) {
    if (view) View(view)->SetUserScale(scale);
}

void gsViewSetPresentationTime(void* view, int64_t time) {
    // The engine view is tested too, because a view made without an engine device has none.
    if (view && View(view)->impl()) View(view)->impl()->SetPresentationTime(time);
}
