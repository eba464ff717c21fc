/*
 * Forwards view calls to the C graphics API through the current thread's function table. GsView
 * passes its handle as an Address, which becomes a raw pointer here. Double settings are narrowed
 * to the 32-bit floats of the C functions, and callbacks travel as plain addresses until they are
 * cast to their function types. Results return directly or through the caller's pointers.
 */
#include "nimbic/gs_view_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsView;
// The position of a name in the list decides its slot, and kCount at the end gives their number.
enum class Slot : std::size_t { NIMBIC_GS_VIEW_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

Address GsViewFFI::createGsView(std::uint32_t width, std::uint32_t height, Address present, Address user) {
    // The present address must belong to a function of the GsPresentCallback shape, since the cast
    // checks nothing; the entry from NimbicFFI has its shape asserted at build time. The user
    // pointer carries GsView's output handle.
    return Address(NIMBIC_BOUND(createGsView)(
        width, height, reinterpret_cast<GsPresentCallback>(present.pointer()), user.pointer()));
}

void GsViewFFI::destroyGsView(Address view) {
    NIMBIC_BOUND(destroyGsView)(view.pointer());
}

void GsViewFFI::gsViewAttach(Address view) {
    NIMBIC_BOUND(gsViewAttach)(view.pointer());
}

void GsViewFFI::gsViewDetach(Address view) {
    NIMBIC_BOUND(gsViewDetach)(view.pointer());
}

void GsViewFFI::gsViewDrawScene(Address view, std::uint32_t width, std::uint32_t height) {
    NIMBIC_BOUND(gsViewDrawScene)(view.pointer(), width, height);
}

double GsViewFFI::gsViewGetClampX(Address view) {
    return NIMBIC_BOUND(gsViewGetClampX)(view.pointer());
}

double GsViewFFI::gsViewGetClampY(Address view) {
    return NIMBIC_BOUND(gsViewGetClampY)(view.pointer());
}

void GsViewFFI::gsViewGetPreviewOffset(Address view, float* x, float* y) {
    NIMBIC_BOUND(gsViewGetPreviewOffset)(view.pointer(), x, y);
}

double GsViewFFI::gsViewGetPreviewScale(Address view) {
    return NIMBIC_BOUND(gsViewGetPreviewScale)(view.pointer());
}

Address GsViewFFI::gsViewGetScene(Address view) {
    // Null passes through as a null Address, which GsView::scene tests for.
    return Address(NIMBIC_BOUND(gsViewGetScene)(view.pointer()));
}

void GsViewFFI::gsViewGetSize(Address view, std::uint32_t* width, std::uint32_t* height) {
    NIMBIC_BOUND(gsViewGetSize)(view.pointer(), width, height);
}

void GsViewFFI::gsViewPresent(Address view) {
    NIMBIC_BOUND(gsViewPresent)(view.pointer());
}

void GsViewFFI::gsViewSetBackground(Address view, double r, double g, double b, double a) {
    // Narrowing can change a value slightly: 0.1 becomes the nearest float, about 0.100000001.
    NIMBIC_BOUND(gsViewSetBackground)
    (view.pointer(), static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
     static_cast<float>(a));
}

void GsViewFFI::gsViewSetClampX(Address view, double x) {
    NIMBIC_BOUND(gsViewSetClampX)(view.pointer(), static_cast<float>(x));
}

void GsViewFFI::gsViewSetClampY(Address view, double y) {
    NIMBIC_BOUND(gsViewSetClampY)(view.pointer(), static_cast<float>(y));
}

void GsViewFFI::gsViewSetDrawFunction(Address hook) {
    // A null address becomes a null function pointer, which is how GsView::setDrawFunction takes
    // the hook away.
    NIMBIC_BOUND(gsViewSetDrawFunction)(reinterpret_cast<GsDrawFunction>(hook.pointer()));
}

void GsViewFFI::gsViewSetPreviewPadding(Address view, double padding) {
    NIMBIC_BOUND(gsViewSetPreviewPadding)(view.pointer(), static_cast<float>(padding));
}

void GsViewFFI::gsViewSetScene(Address view, Address scene) {
    NIMBIC_BOUND(gsViewSetScene)(view.pointer(), scene.pointer());
}

void GsViewFFI::gsViewSetSize(Address view, std::uint32_t width, std::uint32_t height) {
    NIMBIC_BOUND(gsViewSetSize)(view.pointer(), width, height);
}

void GsViewFFI::gsViewSetUserScale(Address view, double scale) {
    NIMBIC_BOUND(gsViewSetUserScale)(view.pointer(), static_cast<float>(scale));
}

}  // namespace nimbic
