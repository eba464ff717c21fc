/*
 * Forwards the filter calls to the calling thread's bound C functions, unwrapping Address
 * arguments to raw pointers and wrapping returned pointers again.
 */
#include "nimbic/gs_filter_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsFilter;
enum class Slot : std::size_t { NIMBIC_GS_FILTER_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
// Keeps each slot index within TableBinding::details, which bound() indexes without a check.
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

Address GsFilterFFI::createGsFilter(std::uint32_t width, std::uint32_t height) {
    return Address(NIMBIC_BOUND(createGsFilter)(width, height));
}

void GsFilterFFI::destroyGsFilter(Address filter) {
    NIMBIC_BOUND(destroyGsFilter)(filter.pointer());
}

void GsFilterFFI::gsFilterAttach(Address filter) {
    NIMBIC_BOUND(gsFilterAttach)(filter.pointer());
}

void GsFilterFFI::gsFilterDetach(Address filter) {
    NIMBIC_BOUND(gsFilterDetach)(filter.pointer());
}

// The result may be null; GsFilter::outputTexture turns that into nullopt.
Address GsFilterFFI::gsFilterGetOutputTexture(Address filter) {
    return Address(NIMBIC_BOUND(gsFilterGetOutputTexture)(filter.pointer()));
}

// The item may be a null address, which is how GsFilter::setGsItem passes on a missing item.
void GsFilterFFI::gsFilterSetGsItem(Address filter, Address item) {
    NIMBIC_BOUND(gsFilterSetGsItem)(filter.pointer(), item.pointer());
}

}  // namespace nimbic
