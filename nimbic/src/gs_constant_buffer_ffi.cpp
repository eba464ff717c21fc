/*
 * Forwards the constant buffer calls to the C functions bound for the calling thread. The first
 * use of a function on a thread resolves it, and later uses take the stored address; a failed
 * lookup throws out of the wrapper.
 */
#include "nimbic/gs_constant_buffer_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsConstantBuffer;
enum class Slot : std::size_t { NIMBIC_GS_CONSTANT_BUFFER_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

Address GsConstantBufferFFI::createGsConstantBuffer(std::uint32_t size) {
    return Address(NIMBIC_BOUND(createGsConstantBuffer)(size));
}

void GsConstantBufferFFI::destroyGsConstantBuffer(Address buffer) {
    NIMBIC_BOUND(destroyGsConstantBuffer)(buffer.pointer());
}

// The data is passed as a pointer to const together with its size, and nothing here checks that
// the two agree.
void GsConstantBufferFFI::gsConstantBufferUpdate(Address buffer, Address data, std::uint32_t size) {
    NIMBIC_BOUND(gsConstantBufferUpdate)(buffer.pointer(), data.as<const void>(), size);
}

}  // namespace nimbic
