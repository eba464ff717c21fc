/*
 * Owns a native time-stretching controller for 44100 Hz stereo sound, created with a tempo in
 * percent. Moving passes the handle on and leaves 0 behind, so one wrapper is left to release it.
 */
#include "nimbic/sound_touch_controller.h"

#include <utility>

#include "detail/guarded_call.h"
#include "nimbic/sound_touch_controller_ffi.h"

namespace nimbic {

namespace {
constexpr std::uint32_t kSampleRate = 44100;
constexpr std::uint32_t kChannels = 2;
}  // namespace

SoundTouchController SoundTouchController::create(std::uint32_t tempoPercent) {
    return SoundTouchController(
        SoundTouchControllerFFI::createSoundTouchContoller(kSampleRate, kChannels, tempoPercent).value());
}

SoundTouchController::SoundTouchController(SoundTouchController&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

SoundTouchController& SoundTouchController::operator=(SoundTouchController&& other) noexcept {
    if (this != &other) {
        // The controller held so far is released before its handle is overwritten.
        release();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

SoundTouchController::~SoundTouchController() {
    release();
}

void SoundTouchController::release() noexcept {
    if (handle_ == 0) return;
    detail::guardedCall("SoundTouchController release", [this] {
        SoundTouchControllerFFI::destroySoundTouchController(handle_);
        // Cleared after the native release, so a later release returns at the check above.
        handle_ = 0;
    });
}

}  // namespace nimbic
