/*
 * Owns a native raw output and routes its NV12 frames to a C++ handler. start() gives the core a
 * fixed C function, which looks up the handler in the calling thread's binding state. That slot is
 * one per thread, so starting another output on the thread replaces the handler and stopping
 * either one clears it.
 */
#include "nimbic/gs_output_raw.h"

#include <utility>

#include "detail/guarded_call.h"
#include "detail/thread_binding.h"
#include "nimbic/gs_output_raw_ffi.h"
#include "nimbic/gs_scene.h"

namespace nimbic {

namespace {

// The NV12 frame bridge: the media core calls it synchronously inside gsDeviceOutputFrame on the thread
// running the output step (the export thread), which is the thread whose handler slot it reads.
extern "C" void nimbicOnNv12Frame(const std::uint8_t* dataY, std::int32_t strideY, const std::uint8_t* dataUV,
                                  std::int32_t strideUV, std::uint32_t width, std::uint32_t height,
                                  std::int64_t pts) noexcept {
    detail::guardedCall("NV12 frame handler", [&] {
        // A copy, so a handler that calls stop() does not destroy the function object it is
        // running in.
        const GsOutputRaw::FrameHandler handler = detail::threadBinding().frameHandler;
        if (handler) handler(dataY, strideY, dataUV, strideUV, width, height, pts);
    });
}

}  // namespace

GsOutputRaw GsOutputRaw::create(const GsScene& scene, std::uint32_t width, std::uint32_t height) {
    return GsOutputRaw(GsOutputRawFFI::createGsOutputRaw(scene.handle(), width, height).value());
}

GsOutputRaw::GsOutputRaw(GsOutputRaw&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

GsOutputRaw& GsOutputRaw::operator=(GsOutputRaw&& other) noexcept {
    if (this != &other) {
        detail::guardedCall("GsOutputRaw release", [this] { destroy(); });
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

GsOutputRaw::~GsOutputRaw() {
    detail::guardedCall("GsOutputRaw release", [this] { destroy(); });
}

bool GsOutputRaw::start(FrameHandler handler) const {
    // If the native start fails, the handler already in the slot is left alone.
    if (!GsOutputRawFFI::gsOutputRawStart(handle_, reinterpret_cast<void*>(&nimbicOnNv12Frame))) return false;
    detail::threadBinding().frameHandler = std::move(handler);
    return true;
}

void GsOutputRaw::stop() const {
    GsOutputRawFFI::gsOutputRawStop(handle_);
    // Clears the calling thread's slot, so stop() belongs on the thread that called start().
    detail::threadBinding().frameHandler = nullptr;
}

void GsOutputRaw::destroy() {
    if (handle_ == 0) return;
    GsOutputRawFFI::destroyGsOutputRaw(handle_);
    handle_ = 0;
}

}  // namespace nimbic
