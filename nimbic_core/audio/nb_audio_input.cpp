/*
 * Forwards pushes to the source held by pri_ and drops them when a refused input has none.
 */
#include "audio/nb_audio_input.h"

#include "audio/nb_audio_input_pri.h"

NbAudioInput::NbAudioInput(uint32_t sample_rate, uint32_t channels, NbMixSampleType type)
    : pri_(new NbAudioInputPri(sample_rate, channels, ToInternalType(type))) {}

void NbAudioInput::PushBackSamples(const uint8_t* const* planes, uint32_t frames, uint64_t sequence) {
    if (AudioMixSource* source = pri_->source()) source->PushBackSamples(planes, frames, sequence);
}

AudioMixSource* NbAudioInput::soruce() {
    return pri_->source();
}

// Needs the complete NbAudioInputPri, which the public header only declares.
void NbAudioInput::PriDeleter::operator()(NbAudioInputPri* pri) const {
    delete pri;
}
