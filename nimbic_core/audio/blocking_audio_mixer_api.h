#pragma once

#include <stdint.h>

#include "graphics/nb_export.h"

// C interface of the blocking audio mixer. The mixer is an opaque pointer owned by the caller, who frees it
// with destroyBlockingAudioMixer. A mixer has no lock: all calls on one mixer come from one thread at a
// time (the UI thread's player or the export thread). Different mixers may be used on different threads.

// A new mixer without channels.
NB_EXPORT void* createBlockingAudioMixer(void);
// Deletes the mixer and every channel; null is ignored.
NB_EXPORT void destroyBlockingAudioMixer(void* mixer);
// Adds a channel (ring of 40,960 stereo frames) and returns its process-wide unique id; 0 for a null mixer.
NB_EXPORT int64_t blockingAudioMixerAddChannel(void* mixer);
// Pushes size bytes of interleaved stereo s16 samples into channel id. A volume other than 100 (percent)
// rescales the caller's bytes in place first. Unknown ids change nothing.
NB_EXPORT void blockingAudioMixerPushSample(void* mixer, int64_t id, uint8_t* data, uint32_t size,
                                            int32_t volume);
// Writes size / 4 mixed stereo frames to out; a 1-3 byte remainder is left untouched.
NB_EXPORT void blockingAudioMixerDoMix(void* mixer, uint8_t* out, uint32_t size);
// Empties every channel, keeps the channels.
NB_EXPORT void blockingAudioMixerClear(void* mixer);
