/*
 * Wraps BlockingAudioMixer in C functions that work on an opaque pointer. Calls that may allocate
 * catch std::bad_alloc, log it and return normally, and a null mixer is accepted throughout.
 */
#include "audio/blocking_audio_mixer_api.h"

#include <new>

#include "audio/blocking_audio_mixer.h"
#include "graphics/logger.h"

// Nothing thrown inside (only allocation can) may cross the C boundary.
namespace {

BlockingAudioMixer* AsMixer(void* mixer) {
    return static_cast<BlockingAudioMixer*>(mixer);
}

void LogAllocationFailure(const char* where) {
    Logger::default_logger()->Error("%s: out of memory", where);
}

}  // namespace

void* createBlockingAudioMixer(void) {
    // Failed allocation gives null, which the functions below accept.
    return new (std::nothrow) BlockingAudioMixer();
}

void destroyBlockingAudioMixer(void* mixer) {
    delete AsMixer(mixer);
}

int64_t blockingAudioMixerAddChannel(void* mixer) {
    if (!mixer) return 0;
    try {
        return AsMixer(mixer)->AddChannel();
    } catch (const std::bad_alloc&) {
        LogAllocationFailure("blockingAudioMixerAddChannel");
        // Real ids start at 1, so 0 cannot be mistaken for a channel.
        return 0;
    }
}

void blockingAudioMixerPushSample(void* mixer, int64_t id, uint8_t* data, uint32_t size, int32_t volume) {
    if (!mixer) return;
    try {
        // Scaling comes before the copy that may allocate, so after a failure the caller's bytes
        // can be rescaled though nothing was queued.
        AsMixer(mixer)->PushSample(id, data, size, volume);
    } catch (const std::bad_alloc&) {
        LogAllocationFailure("blockingAudioMixerPushSample");
    }
}

void blockingAudioMixerDoMix(void* mixer, uint8_t* out, uint32_t size) {
    if (!mixer) return;
    try {
        AsMixer(mixer)->Mix(out, size);
    } catch (const std::bad_alloc&) {
        LogAllocationFailure("blockingAudioMixerDoMix");
    }
}

void blockingAudioMixerClear(void* mixer) {
    if (mixer) AsMixer(mixer)->Clear();
}
