#pragma once

#include <cstdint>
#include <memory>

#include "audio/nb_audio_types.h"

class NbAudioInput;
class NbAudioMixerPri;

// Exported threaded mixer: every 50 ms of audio it mixes one block (rate / 20 frames) of every added
// input and hands it to the callback on the mixer thread, with its presentation time (monotonic ns) and
// peak (0..1).
//
// Threads: construction, Start, Stop and destruction on the owner's thread; AddInput and RemoveInput from
// any thread. The callback runs on the mixer thread under the mixer's lock and must not call Start, Stop,
// AddInput or RemoveInput of this mixer. Destroying a running mixer stops and joins its thread first, then
// releases the inputs still added. Channel counts outside 1..8 (or a rate below 20 Hz) are refused: Start
// answers false.
class NB_AUDIO_CLASS_EXPORT NbAudioMixer {
  public:
    class Callback {
      public:
        virtual ~Callback() = default;
        virtual void OnMixSamples(uint8_t** planes, uint32_t frames, uint64_t pts) = 0;
        virtual void OnMixPeak(float peak) = 0;
    };

    // callback is borrowed and may be null.
    NbAudioMixer(uint32_t sample_rate, uint32_t channels, NbMixSampleType type, Callback* callback);
    ~NbAudioMixer();

    NbAudioMixer(const NbAudioMixer&) = delete;
    NbAudioMixer& operator=(const NbAudioMixer&) = delete;

    bool Start();
    void Stop();
    // Takes one reference on an input not yet added (ignored when null, refused or of another sample type).
    void AddInput(NbAudioInput* input);
    // Drops the input and its reference when it was added.
    void RemoveInput(NbAudioInput* input);

  private:
    std::unique_ptr<NbAudioMixerPri> pri_;
};
