#pragma once

#include <stdint.h>

#include "graphics/nb_export.h"

// C interface of the time-stretch controller over interleaved signed 16-bit samples. The controller is an
// opaque pointer owned by the caller. No lock: one thread (the export thread) uses a controller.

// A controller for the rate and channel count at tempo_percent / 100 (150: faster, shorter output). Null,
// with one log line, for settings the processor cannot take: rate <= 0, channels outside 1..15, tempo <= 0.
NB_EXPORT void* createSoundTouchContoller(int32_t sample_rate, int32_t channels, int32_t tempo_percent);
// Deletes the controller and the samples it still holds; null is ignored.
NB_EXPORT void destroySoundTouchController(void* controller);
// Feeds frames x channels samples.
NB_EXPORT void soundTouchControllerPushSamples(void* controller, uint8_t* data, uint32_t frames);
// Writes at most max_frames ready frames to out; returns the frames written (0 when none are ready).
NB_EXPORT uint32_t soundTouchControllerReadSamples(void* controller, uint8_t* out, uint32_t max_frames);
