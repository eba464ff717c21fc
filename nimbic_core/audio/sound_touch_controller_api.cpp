/*
 * Wraps SoundTouchController in C functions that pass it around as an untyped pointer. Creation
 * hands ownership to the caller, pushes and reads borrow the pointer, and destruction ends it. A
 * std::exception from the controller is logged under the function's name and becomes a null, a
 * zero or a dropped push.
 */
#include "audio/sound_touch_controller_api.h"

#include <exception>
#include <memory>
#include <new>

#include "audio/sound_touch_controller.h"
#include "graphics/logger.h"

// SoundTouch reports bad settings by throwing; nothing thrown may cross the C boundary.
namespace {

SoundTouchController* AsController(void* controller) {
    // Valid just for a pointer that createSoundTouchContoller returned, as the cast checks
    // nothing.
    return static_cast<SoundTouchController*>(controller);
}

void LogFailure(const char* where, const std::exception& e) {
    Logger::default_logger()->Error("%s: %s", where, e.what());
}

}  // namespace

void* createSoundTouchContoller(int32_t sample_rate, int32_t channels, int32_t tempo_percent) {
    try {
        // Held by unique_ptr until release, so a controller without a processor is deleted on the
        // way out.
        auto controller = std::make_unique<SoundTouchController>(sample_rate, channels, tempo_percent);
        // Settings the processor cannot take (logged by the controller) make no controller.
        return controller->has_processor() ? controller.release() : nullptr;
    } catch (const std::exception& e) {
        LogFailure("createSoundTouchContoller", e);
        return nullptr;
    }
}

void destroySoundTouchController(void* controller) {
    delete AsController(controller);
}

void soundTouchControllerPushSamples(void* controller, uint8_t* data, uint32_t frames) {
    if (!controller) return;
    try {
        AsController(controller)->PushSamples(data, frames);
    } catch (const std::exception& e) {
        LogFailure("soundTouchControllerPushSamples", e);
    }
}

uint32_t soundTouchControllerReadSamples(void* controller, uint8_t* out, uint32_t max_frames) {
    if (!controller) return 0;
    try {
        return AsController(controller)->ReadSamples(out, max_frames);
    } catch (const std::exception& e) {
        LogFailure("soundTouchControllerReadSamples", e);
        // The same answer as when no frames are ready; the log line alone tells them apart.
        return 0;
    }
}
