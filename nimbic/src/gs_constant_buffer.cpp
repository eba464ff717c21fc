/*
 * Owns one native constant buffer through its handle, where 0 means that nothing is owned. Moving
 * hands the handle over and leaves 0 behind, so a buffer is destroyed by one wrapper.
 */
#include "nimbic/gs_constant_buffer.h"

#include <utility>

#include "detail/guarded_call.h"
#include "nimbic/gs_constant_buffer_ffi.h"

namespace nimbic {

GsConstantBuffer GsConstantBuffer::create(std::uint32_t size) {
    return GsConstantBuffer(GsConstantBufferFFI::createGsConstantBuffer(size).value());
}

GsConstantBuffer::GsConstantBuffer(GsConstantBuffer&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

GsConstantBuffer& GsConstantBuffer::operator=(GsConstantBuffer&& other) noexcept {
    if (this != &other) {
        // The old buffer has to go before its handle is overwritten; the self-assignment test
        // keeps this from destroying the buffer being kept.
        release();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

GsConstantBuffer::~GsConstantBuffer() {
    release();
}

void GsConstantBuffer::update(Address data, std::uint32_t size) const {
    GsConstantBufferFFI::gsConstantBufferUpdate(handle_, data, size);
}

void GsConstantBuffer::release() noexcept {
    if (handle_ == 0) return;
    detail::guardedCall("GsConstantBuffer release", [this] {
        GsConstantBufferFFI::destroyGsConstantBuffer(handle_);
        // Cleared after the destroy call, so a second release returns early.
        handle_ = 0;
    });
}

}  // namespace nimbic
