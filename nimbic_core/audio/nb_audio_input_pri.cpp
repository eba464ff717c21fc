/*
 * Builds a source and keeps it only if valid, so refusal leaves source_ null.
 */
#include "audio/nb_audio_input_pri.h"

NbAudioInputPri::NbAudioInputPri(uint32_t sample_rate, uint32_t channels, InternalSampleType type) {
    auto source = std::make_unique<AudioMixSource>(sample_rate, channels, type);
    if (source->valid()) source_ = std::move(source);
}
