#pragma once

#include <memory>

#include "audio/audio_mix_source.h"

// Private part of NbAudioInput: owns its source (null when the input was refused).
class NbAudioInputPri {
  public:
    NbAudioInputPri(uint32_t sample_rate, uint32_t channels, InternalSampleType type);

    AudioMixSource* source() { return source_.get(); }

  private:
    std::unique_ptr<AudioMixSource> source_;
};
