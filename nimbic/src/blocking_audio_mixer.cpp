/*
 * Carries one mixer handle from creation to release. Moves zero the source's handle, and both the
 * destructor and move assignment release through destroy() under a guard, because neither may
 * throw.
 */
#include "nimbic/blocking_audio_mixer.h"

#include <utility>

#include "detail/guarded_call.h"
#include "nimbic/blocking_audio_mixer_ffi.h"

namespace nimbic {

BlockingAudioMixer BlockingAudioMixer::create() {
    return BlockingAudioMixer(BlockingAudioMixerFFI::createBlockingAudioMixer().value());
}

BlockingAudioMixer::BlockingAudioMixer(BlockingAudioMixer&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)) {}

BlockingAudioMixer& BlockingAudioMixer::operator=(BlockingAudioMixer&& other) noexcept {
    if (this != &other) {
        // Released before handle_ is overwritten, which would otherwise lose the old mixer.
        detail::guardedCall("BlockingAudioMixer release", [this] { destroy(); });
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

BlockingAudioMixer::~BlockingAudioMixer() {
    detail::guardedCall("BlockingAudioMixer release", [this] { destroy(); });
}

void BlockingAudioMixer::mix(Address out, std::uint32_t size) const {
    BlockingAudioMixerFFI::blockingAudioMixerDoMix(handle_, out, size);
}

void BlockingAudioMixer::destroy() {
    if (handle_ == 0) return;
    BlockingAudioMixerFFI::destroyBlockingAudioMixer(handle_);
    // Makes a second destroy(), or the destructor after it, return early.
    handle_ = 0;
}

}  // namespace nimbic
