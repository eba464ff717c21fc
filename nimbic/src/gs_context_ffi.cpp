/*
 * Forwards the context calls to the calling thread's bound C functions, converting strings and
 * doubles to what the prototypes take.
 */
#include "nimbic/gs_context_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsContext;
enum class Slot : std::size_t { NIMBIC_GS_CONTEXT_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

// The C string is borrowed from name for the length of the call, and a NUL inside name would end
// it early.
bool GsContextFFI::gsContextBindShader(const std::string& name) {
    return NIMBIC_BOUND(gsContextBindShader)(name.c_str());
}

void GsContextFFI::gsContextDrawRect(double x, double y, double width, double height, double rotation,
                                     double targetWidth, double targetHeight) {
    // The macro yields a function pointer and the parenthesised list below it is the call. Values
    // are narrowed to float, so whole numbers above 16777216 can be rounded: 16777217 becomes
    // 16777216.
    NIMBIC_BOUND(gsContextDrawRect)
    (static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height),
     static_cast<float>(rotation), static_cast<float>(targetWidth), static_cast<float>(targetHeight));
}

void GsContextFFI::gsContextSetViewport(std::uint32_t width, std::uint32_t height) {
    NIMBIC_BOUND(gsContextSetViewport)(width, height);
}

void GsContextFFI::gsContextUnbindShader() {
    NIMBIC_BOUND(gsContextUnbindShader)();
}

}  // namespace nimbic
