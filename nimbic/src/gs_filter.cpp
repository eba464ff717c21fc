/*
 * Owns one native filter through its handle, with 0 for none. Moves transfer the handle, and both
 * the destructor and move assignment release the filter through destroy().
 */
#include "nimbic/gs_filter.h"

#include <utility>

#include "detail/guarded_call.h"
#include "nimbic/gs_filter_ffi.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_texture.h"

namespace nimbic {

GsFilter GsFilter::create(std::uint32_t width, std::uint32_t height) {
    return GsFilter(GsFilterFFI::createGsFilter(width, height).value());
}

GsFilter::GsFilter(GsFilter&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

GsFilter& GsFilter::operator=(GsFilter&& other) noexcept {
    if (this != &other) {
        detail::guardedCall("GsFilter release", [this] { destroy(); });
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

GsFilter::~GsFilter() {
    detail::guardedCall("GsFilter release", [this] { destroy(); });
}

// A null item is passed on as a null address, not skipped.
void GsFilter::setGsItem(const GsItem* item) const {
    GsFilterFFI::gsFilterSetGsItem(handle_, item ? Address(item->handle()) : Address());
}

// A null address from the library becomes nullopt, so callers need not test the texture's handle.
std::optional<GsTexture> GsFilter::outputTexture() const {
    const Address texture = GsFilterFFI::gsFilterGetOutputTexture(handle_);
    if (texture.isNull()) return std::nullopt;
    return GsTexture(texture.value());
}

void GsFilter::attach() const {
    GsFilterFFI::gsFilterAttach(handle_);
}

void GsFilter::detach() const {
    GsFilterFFI::gsFilterDetach(handle_);
}

// Detaches before destroying, whether or not the caller has already detached. If the detach
// throws, the destroy is not reached and the handle stays set.
void GsFilter::destroy() {
    if (handle_ == 0) return;
    GsFilterFFI::gsFilterDetach(handle_);
    GsFilterFFI::destroyGsFilter(handle_);
    handle_ = 0;
}

}  // namespace nimbic
