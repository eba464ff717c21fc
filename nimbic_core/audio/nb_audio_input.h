#pragma once

#include <cstdint>
#include <memory>

#include "audio/nb_audio_types.h"
#include "graphics/ref_count_interface.h"

class AudioMixSource;
class NbAudioInputPri;

// Exported input of the threaded mixer, reference counted: make it as RefCountedObject<NbAudioInput>.
// Producers push planar samples from any thread. Channel counts outside 1..8 (or a rate of 0) are refused:
// such an input has no source, ignores pushes and is not taken by a mixer.
class NB_AUDIO_CLASS_EXPORT NbAudioInput : public RefCountInterface {
  public:
    NbAudioInput(uint32_t sample_rate, uint32_t channels, NbMixSampleType type);

    NbAudioInput(const NbAudioInput&) = delete;
    NbAudioInput& operator=(const NbAudioInput&) = delete;

    // planes[i] holds frames samples of channel i; a new sequence number restarts the input.
    void PushBackSamples(const uint8_t* const* planes, uint32_t frames, uint64_t sequence);
    // The source the mixer reads; null for a refused input.
    AudioMixSource* soruce();

  protected:
    // Inline, so no member of this class anchors its type information inside the library: code outside
    // the library that makes a RefCountedObject<NbAudioInput> gets its own copy.
    ~NbAudioInput() override = default;

  private:
    struct PriDeleter {
        void operator()(NbAudioInputPri* pri) const;
    };
    std::unique_ptr<NbAudioInputPri, PriDeleter> pri_;
};
