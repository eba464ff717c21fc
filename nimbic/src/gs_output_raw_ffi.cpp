/*
 * Forwards the raw output calls to the calling thread's bound C functions, with the frame callback
 * carried as an Address.
 */
#include "nimbic/gs_output_raw_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsOutputRaw;
enum class Slot : std::size_t { NIMBIC_GS_OUTPUT_RAW_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

Address GsOutputRawFFI::createGsOutputRaw(Address scene, std::uint32_t width, std::uint32_t height) {
    return Address(NIMBIC_BOUND(createGsOutputRaw)(scene.pointer(), width, height));
}

void GsOutputRawFFI::destroyGsOutputRaw(Address output) {
    NIMBIC_BOUND(destroyGsOutputRaw)(output.pointer());
}

bool GsOutputRawFFI::gsOutputRawStart(Address output, Address callback) {
    // Turns the address back into a function pointer. The casts hide the signature from the
    // compiler, so a change to GsRawFrameCallback has to be made by hand in nimbicOnNv12Frame too.
    return NIMBIC_BOUND(gsOutputRawStart)(output.pointer(),
                                          reinterpret_cast<GsRawFrameCallback>(callback.pointer()));
}

void GsOutputRawFFI::gsOutputRawStop(Address output) {
    NIMBIC_BOUND(gsOutputRawStop)(output.pointer());
}

}  // namespace nimbic
