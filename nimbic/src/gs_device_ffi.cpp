/*
 * Forwards the device calls to the calling thread's bound C functions. As the binding is kept per
 * thread, a thread needs its own lookup in place before its first call here, whatever other
 * threads have done.
 */
#include "nimbic/gs_device_ffi.h"

#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"
#include "graphics/gs_c_api.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::GsDevice;
// The enumerators count from 0 in list order: createGsDevice is 0, gsDeviceOutputFrame is 7 and
// kCount is 9.
enum class Slot : std::size_t { NIMBIC_GS_DEVICE_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

bool GsDeviceFFI::createGsDevice() {
    return NIMBIC_BOUND(createGsDevice)();
}

void GsDeviceFFI::gsDeviceAddShader(const std::string& name, const std::string& vertexSource,
                                    const std::string& fragmentSource) {
    NIMBIC_BOUND(gsDeviceAddShader)(name.c_str(), vertexSource.c_str(), fragmentSource.c_str());
}

void GsDeviceFFI::gsDeviceDrawDisplay() {
    NIMBIC_BOUND(gsDeviceDrawDisplay)();
}

void GsDeviceFFI::gsDeviceEnter() {
    NIMBIC_BOUND(gsDeviceEnter)();
}

void GsDeviceFFI::gsDeviceHandleFilter() {
    NIMBIC_BOUND(gsDeviceHandleFilter)();
}

// This is the library's own thread set-up and does not fill the binding's tables; the function
// itself is already reached through them.
void GsDeviceFFI::gsDeviceInitThreadContext() {
    NIMBIC_BOUND(gsDeviceInitThreadContext)();
}

void GsDeviceFFI::gsDeviceLeave() {
    NIMBIC_BOUND(gsDeviceLeave)();
}

void GsDeviceFFI::gsDeviceOutputFrame(std::uint64_t pts, std::uint32_t count) {
    NIMBIC_BOUND(gsDeviceOutputFrame)(pts, count);
}

void GsDeviceFFI::gsDeviceUninitThreadContext() {
    NIMBIC_BOUND(gsDeviceUninitThreadContext)();
}

}  // namespace nimbic
