/*
 * Keeps the list of added inputs in step with the mixer's sources: an input joins or leaves both
 * under inputs_mutex_, and one reference is held for as long as it is listed. Mixed blocks and
 * peaks travel the other way, from the mixer through this object to the borrowed callback.
 */
#include "audio/nb_audio_mixer_pri.h"

#include <algorithm>

#include "audio/audio_mix_source.h"
#include "audio/nb_audio_input.h"

NbAudioMixerPri::NbAudioMixerPri(uint32_t sample_rate, uint32_t channels, InternalSampleType type,
                                 NbAudioMixer::Callback* callback)
    : callback_(callback), mixer_(std::make_unique<AudioMixer>(sample_rate, channels, type, this)) {}

NbAudioMixerPri::~NbAudioMixerPri() {
    // The mixer thread calls back into this object: end it before anything here goes away.
    mixer_->Stop();
    std::lock_guard<std::mutex> lock(inputs_mutex_);
    for (NbAudioInput* input : inputs_) {
        mixer_->RemoveSource(input->soruce());
        input->Release();
    }
    inputs_.clear();
}

bool NbAudioMixerPri::Start() {
    return mixer_ && mixer_->Start();
}

void NbAudioMixerPri::Stop() {
    if (mixer_) mixer_->Stop();
}

void NbAudioMixerPri::AddInput(NbAudioInput* input) {
    // Checked before any state changes, so a refused input gains no reference.
    if (!input || !input->soruce() || input->soruce()->type() != mixer_->type()) return;
    std::lock_guard<std::mutex> lock(inputs_mutex_);
    // A second add takes no second reference, so one RemoveInput undoes any number of adds.
    if (std::find(inputs_.begin(), inputs_.end(), input) != inputs_.end()) return;
    input->AddRef();
    inputs_.push_back(input);
    mixer_->AddSource(input->soruce());
}

void NbAudioMixerPri::RemoveInput(NbAudioInput* input) {
    if (!input) return;
    std::lock_guard<std::mutex> lock(inputs_mutex_);
    const auto it = std::find(inputs_.begin(), inputs_.end(), input);
    if (it == inputs_.end()) return;
    // The mixer lets go of the source before Release, which may drop the last reference to the
    // input that supplies it.
    mixer_->RemoveSource(input->soruce());
    inputs_.erase(it);
    input->Release();
}

// Mixer thread, under the mixer's lock.
void NbAudioMixerPri::OnMixSamples(uint8_t** planes, uint32_t frames, uint64_t pts) {
    if (callback_) callback_->OnMixSamples(planes, frames, pts);
}

void NbAudioMixerPri::OnMixPeak(float peak) {
    if (callback_) callback_->OnMixPeak(peak);
}
