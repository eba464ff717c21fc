#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "audio/audio_mixer.h"
#include "audio/nb_audio_mixer.h"

class NbAudioInput;

// Private part of NbAudioMixer: owns the AudioMixer, keeps the added inputs (one reference each) and
// forwards the mixer's callbacks (mixer thread) to the public callback.
// Lock order: inputs_mutex_, then the mixer's lock, then a source's lock.
class NbAudioMixerPri : public AudioMixer::Callback {
  public:
    NbAudioMixerPri(uint32_t sample_rate, uint32_t channels, InternalSampleType type,
                    NbAudioMixer::Callback* callback);
    // Stops the mixer thread, then releases the inputs still added.
    ~NbAudioMixerPri() override;

    bool Start();
    void Stop();
    void AddInput(NbAudioInput* input);
    void RemoveInput(NbAudioInput* input);

    void OnMixSamples(uint8_t** planes, uint32_t frames, uint64_t pts) override;
    void OnMixPeak(float peak) override;

  private:
    NbAudioMixer::Callback* const callback_;  // borrowed
    std::unique_ptr<AudioMixer> mixer_;
    std::mutex inputs_mutex_;
    std::vector<NbAudioInput*> inputs_;  // guarded by inputs_mutex_; one reference each
};
