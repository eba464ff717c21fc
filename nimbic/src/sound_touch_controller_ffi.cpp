/*
 * Forwards time-stretch calls to the C audio API through the current thread's function table. A
 * caller creates a controller, pushes blocks of samples, reads stretched pieces until none is
 * ready, and destroys it at the end.
 */
#include "nimbic/sound_touch_controller_ffi.h"

#include "audio/sound_touch_controller_api.h"
#include "detail/symbol_lists.h"
#include "detail/thread_binding.h"

namespace nimbic {

namespace {

constexpr detail::TableId kTable = detail::TableId::SoundTouchController;
enum class Slot : std::size_t { NIMBIC_SOUND_TOUCH_CONTROLLER_FUNCTIONS(NIMBIC_DETAIL_SLOT) kCount };
static_assert(detail::slotIndex(Slot::kCount) <= detail::kMaxTableSlots);

}  // namespace

Address SoundTouchControllerFFI::createSoundTouchContoller(std::uint32_t sampleRate, std::uint32_t channels,
                                                           std::uint32_t tempoPercent) {
    return Address(NIMBIC_BOUND(createSoundTouchContoller)(sampleRate, channels, tempoPercent));
}

void SoundTouchControllerFFI::destroySoundTouchController(Address controller) {
    NIMBIC_BOUND(destroySoundTouchController)(controller.pointer());
}

void SoundTouchControllerFFI::soundTouchControllerPushSamples(Address controller, Address data,
                                                              std::uint32_t frames) {
    // The length counts frames, not bytes, although the data goes over as a byte pointer: 882
    // stereo frames of 16-bit samples are 3528 bytes.
    NIMBIC_BOUND(soundTouchControllerPushSamples)(controller.pointer(), data.as<std::uint8_t>(), frames);
}

std::uint32_t SoundTouchControllerFFI::soundTouchControllerReadSamples(Address controller, Address out,
                                                                       std::uint32_t maxFrames) {
    // The buffer must hold maxFrames whole frames. The result is the number of frames read, and 0
    // ends a drain loop.
    return NIMBIC_BOUND(soundTouchControllerReadSamples)(controller.pointer(), out.as<std::uint8_t>(),
                                                         maxFrames);
}

}  // namespace nimbic
