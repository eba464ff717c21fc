#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/internal_sample_type.h"
#include "graphics/mutex.h"
#include "graphics/runable.h"
#include "graphics/thread.h"

class AudioMixSource;

// Push-model mixer with its own thread: every 50 ms of audio (rate / 20 frames) the mixer thread mixes
// one block from every enabled source and hands it, with its presentation time and peak, to the callback.
//
// Threads: Start, Stop and the destructor are called by the owner, one call at a time; AddSource and
// RemoveSource from any thread; the callback runs on the mixer thread while mutex_ is held, so it must not
// call AddSource, RemoveSource, Start or Stop of the same mixer.
// Lock order: mutex_ (this mixer), then a source's lock.
class AudioMixer : public Runable {
  public:
    class Callback {
      public:
        virtual ~Callback() = default;
        // planes[0 .. channels - 1] hold frames samples of the mixer's type; pts in monotonic ns.
        virtual void OnMixSamples(uint8_t** planes, uint32_t frames, uint64_t pts) = 0;
        virtual void OnMixPeak(float peak) = 0;
    };

    // Channel counts outside 1..8 and rates below 20 Hz (a block of 0 frames) are refused: Start answers
    // false.
    AudioMixer(uint32_t sample_rate, uint32_t channels, InternalSampleType type, Callback* callback);
    // Stops and joins a running mixer thread before the mixer goes away.
    ~AudioMixer() override;

    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Enables every source and starts the mixer thread; true when running (also when already running).
    bool Start();
    // Ends and joins the mixer thread, then disables every source. The mixer may start again.
    void Stop();

    // Null, refused and already present sources are ignored, as are sources of another sample type (their
    // samples cannot be read as this mixer's). A source added to a running mixer is enabled.
    void AddSource(AudioMixSource* source);
    void RemoveSource(AudioMixSource* source);

    // Mixes one block of frames from every enabled source into out (cleared by the caller) and calls the
    // callback. scratch holds eight planes of at least frames samples. Mixer thread (tests call it too).
    void Mix(uint8_t** out, uint8_t** scratch, uint32_t frames, uint64_t pts);

    bool valid() const { return channels_ != 0; }
    uint32_t block_frames() const { return sample_rate_ / 20; }
    InternalSampleType type() const { return type_; }

    void Run() override;

  private:
    float Peak(uint8_t* const* planes, uint32_t frames) const;

    const uint32_t sample_rate_;
    const uint32_t channels_;
    const InternalSampleType type_;
    Callback* const callback_;  // borrowed
    std::atomic<bool> stop_{false};
    std::unique_ptr<Thread> thread_;  // owner's thread only (Start, Stop, destructor)
    Mutex mutex_;
    std::vector<AudioMixSource*> sources_;  // guarded by mutex_; borrowed, in insertion order
    bool running_ = false;                  // guarded by mutex_
};

// frames of audio at rate as nanoseconds.
uint64_t audio_frames_to_ns(uint32_t rate, uint64_t frames);
