/*
 * Forwards the public mixer calls unchanged to one privately held object that does the work.
 */
#include "audio/nb_audio_mixer.h"

#include "audio/nb_audio_mixer_pri.h"

NbAudioMixer::NbAudioMixer(uint32_t sample_rate, uint32_t channels, NbMixSampleType type, Callback* callback)
    : pri_(std::make_unique<NbAudioMixerPri>(sample_rate, channels, ToInternalType(type), callback)) {}

// Defaulted here because unique_ptr's deleter needs NbAudioMixerPri complete, and the public
// header just declares it.
NbAudioMixer::~NbAudioMixer() = default;

bool NbAudioMixer::Start() {
    return pri_->Start();
}

void NbAudioMixer::Stop() {
    pri_->Stop();
}

void NbAudioMixer::AddInput(NbAudioInput* input) {
    pri_->AddInput(input);
}

void NbAudioMixer::RemoveInput(NbAudioInput* input) {
    pri_->RemoveInput(input);
}
