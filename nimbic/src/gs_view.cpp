/*
 * Owns native preview views and keeps a per-thread list of the live wrappers. Creation hands the
 * plug-in's present callback and an output handle to the media core; drawing comes back through
 * nimbicOnDraw, which wraps the view and calls the thread's draw function. A nonzero handle goes
 * with a list entry, and moves and releases keep the two in step. The list is that of the calling
 * thread, so a wrapper should be moved and destroyed on the thread that created it.
 */
#include "nimbic/gs_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "detail/guarded_call.h"
#include "detail/thread_binding.h"
#include "nimbic/address.h"
#include "nimbic/gs_scene.h"
#include "nimbic/gs_view_ffi.h"
#include "nimbic/nimbic_ffi.h"

namespace nimbic {

namespace {

// Rounds halves away from zero and raises negative sides to zero: 640.5 gives 641, 360.4 gives 360
// and -3 gives 0.
std::uint32_t roundedSide(double side) {
    return static_cast<std::uint32_t>(std::max(0L, std::lround(side)));
}

// The draw hook: the media core calls it synchronously inside gsDeviceDrawDisplay on the thread that runs
// the display step, with one added view reference. The reference is always taken over, so it is released
// even when this thread has no draw function or the function throws.
extern "C" void nimbicOnDraw(void* view) noexcept {
    if (!view) return;
    detail::guardedCall("draw function", [view] {
        // The wrapper adopts the added reference and is listed on this thread until the block
        // ends, by a throw as well.
        GsView wrapper(Address(view).value());
        // The copy keeps the function alive if it replaces or clears the thread's draw function
        // while running.
        const GsView::DrawFunction function = detail::threadBinding().drawFunction;
        if (function) function(wrapper);
    });
}

}  // namespace

GsView GsView::create(std::uint32_t width, std::uint32_t height, std::int64_t outputHandle) {
    // Throws LateInitializationError when this thread has not been bound, before a view is
    // created.
    const Address present = NimbicFFI::setTexturePtr();
    return GsView(GsViewFFI::createGsView(width, height, present, outputHandle).value());
}

GsView::GsView(std::int64_t handle) : handle_(handle) {
    if (handle_ != 0) detail::threadBinding().activeViews.push_back(this);
}

GsView::GsView(GsView&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {
    // Takes over the other wrapper's list entry in place, so the count and the order stay the
    // same.
    replaceInActiveViews(&other);
}

GsView& GsView::operator=(GsView&& other) noexcept {
    if (this != &other) {
        // The old view goes first and takes its entry with it; the entry of the other wrapper then
        // becomes this one's.
        detail::guardedCall("GsView release", [this] { destroy(); });
        handle_ = std::exchange(other.handle_, 0);
        replaceInActiveViews(&other);
    }
    return *this;
}

GsView::~GsView() {
    detail::guardedCall("GsView release", [this] { destroy(); });
    leaveActiveViews();
}

void GsView::replaceInActiveViews(GsView* previous) noexcept {
    // Moving from an empty wrapper leaves nothing to take over in the list.
    if (handle_ == 0) return;
    std::vector<GsView*>& views = detail::threadBinding().activeViews;
    std::replace(views.begin(), views.end(), previous, this);
}

void GsView::leaveActiveViews() noexcept {
    std::vector<GsView*>& views = detail::threadBinding().activeViews;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

Size GsView::size() const {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GsViewFFI::gsViewGetSize(handle_, &width, &height);
    return {static_cast<double>(width), static_cast<double>(height)};
}

void GsView::setSize(Size size) const {
    GsViewFFI::gsViewSetSize(handle_, roundedSide(size.width), roundedSide(size.height));
}

std::optional<GsScene> GsView::scene() const {
    const Address scene = GsViewFFI::gsViewGetScene(handle_);
    // A view without a scene gives an empty optional; otherwise the GsScene owns the reference
    // handed over and releases it.
    if (scene.isNull()) return std::nullopt;
    return GsScene(scene.value());
}

void GsView::setScene(const GsScene* scene) const {
    // A destroyed view stops here. A null scene goes on as a null address.
    if (handle_ == 0) return;
    GsViewFFI::gsViewSetScene(handle_, scene ? Address(scene->handle()) : Address());
}

void GsView::attach() const {
    GsViewFFI::gsViewAttach(handle_);
}

void GsView::detach() const {
    GsViewFFI::gsViewDetach(handle_);
}

void GsView::present() const {
    GsViewFFI::gsViewPresent(handle_);
}

void GsView::setBackgroundColor(double red, double green, double blue) const {
    GsViewFFI::gsViewSetBackground(handle_, red, green, blue, 1.0);
}

void GsView::previewPadding(double padding) const {
    GsViewFFI::gsViewSetPreviewPadding(handle_, padding);
}

double GsView::previewScale() const {
    return GsViewFFI::gsViewGetPreviewScale(handle_);
}

Offset GsView::previewOffset() const {
    float x = 0;
    float y = 0;
    GsViewFFI::gsViewGetPreviewOffset(handle_, &x, &y);
    return {x, y};
}

void GsView::userScale(double scale) const {
    GsViewFFI::gsViewSetUserScale(handle_, scale);
}

void GsView::setClampX(double x) const {
    GsViewFFI::gsViewSetClampX(handle_, x);
}

void GsView::setClampY(double y) const {
    GsViewFFI::gsViewSetClampY(handle_, y);
}

double GsView::clampX() const {
    return GsViewFFI::gsViewGetClampX(handle_);
}

double GsView::clampY() const {
    return GsViewFFI::gsViewGetClampY(handle_);
}

void GsView::drawScene(std::uint32_t width, std::uint32_t height) const {
    GsViewFFI::gsViewDrawScene(handle_, width, height);
}

void GsView::destroy() {
    if (handle_ == 0) return;
    GsViewFFI::destroyGsView(handle_);
    // Cleared after the release, so a second destroy or the destructor finds nothing to release.
    handle_ = 0;
    leaveActiveViews();
}

void GsView::destroyAll() {
    std::vector<GsView*>& views = detail::threadBinding().activeViews;
    while (!views.empty()) {
        GsView* view = views.front();
        GsViewFFI::destroyGsView(view->handle_);
        // Zeroing the handle keeps the wrapper's own destructor from releasing the view again.
        view->handle_ = 0;
        views.erase(views.begin());
    }
}

void GsView::setDrawFunction(DrawFunction function) {
    // The media core gets one fixed C hook, while the function itself stays in this thread's
    // binding. The test for an empty function must come before the move below.
    GsViewFFI::gsViewSetDrawFunction(function ? Address(reinterpret_cast<void*>(&nimbicOnDraw)) : Address());
    detail::threadBinding().drawFunction = std::move(function);
}

std::size_t GsView::activeViewCount() {
    return detail::threadBinding().activeViews.size();
}

}  // namespace nimbic
