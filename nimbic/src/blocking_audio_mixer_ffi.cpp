/*
 * Forwards each mixer call to the C function bound in this table's slot for it, unwrapping Address
 * values into the raw pointers the C side takes.
 */
#include "nimbic/blocking_audio_mixer_ffi.h"

#include "audio/blocking_audio_mixer_api.h"
#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::BlockingAudioMixer;
// The list macro supplies the enumerators ahead of kCount, so kCount equals their number: a list
// of five would give slots 0 to 4 and kCount 5.
enum class Slot : std::size_t { NIMBIC_BLOCKING_AUDIO_MIXER_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
// Stops the build when the list outgrows a table; a count equal to the limit still fits.
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

std::int64_t BlockingAudioMixerFFI::blockingAudioMixerAddChannel(Address mixer) {
    return NIMBIC_BOUND(blockingAudioMixerAddChannel)(mixer.pointer());
}

void BlockingAudioMixerFFI::blockingAudioMixerDoMix(Address mixer, Address out, std::uint32_t size) {
    NIMBIC_BOUND(blockingAudioMixerDoMix)(mixer.pointer(), out.as<std::uint8_t>(), size);
}

void BlockingAudioMixerFFI::blockingAudioMixerPushSample(Address mixer, std::int64_t id, Address data,
                                                         std::uint32_t size, std::int32_t volume) {
    NIMBIC_BOUND(blockingAudioMixerPushSample)(mixer.pointer(), id, data.as<std::uint8_t>(), size, volume);
}

Address BlockingAudioMixerFFI::createBlockingAudioMixer() {
    return Address(NIMBIC_BOUND(createBlockingAudioMixer)());
}

void BlockingAudioMixerFFI::destroyBlockingAudioMixer(Address mixer) {
    NIMBIC_BOUND(destroyBlockingAudioMixer)(mixer.pointer());
}

}  // namespace nimbic
