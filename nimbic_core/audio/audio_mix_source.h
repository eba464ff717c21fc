#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/circle_buffer.h"
#include "audio/internal_sample_type.h"
#include "graphics/mutex.h"

// One input of the threaded mixer: planar samples of one type, a ring of ten seconds per plane. Producers
// push from any thread; the mixer thread pops. mutex_ serialises pushes against pops (lock order: the
// mixer's lock, then this one). Channel counts outside 1..8 and a rate of 0 are refused: such a source
// keeps no rings, ignores pushes and pops nothing.
class AudioMixSource {
  public:
    AudioMixSource(uint32_t sample_rate, uint32_t channels, InternalSampleType type);
    ~AudioMixSource();

    AudioMixSource(const AudioMixSource&) = delete;
    AudioMixSource& operator=(const AudioMixSource&) = delete;

    // planes[i] holds frames samples of channel i (samples of this source's type). A sequence number other
    // than the current one empties every ring and makes the source silent until about 100 ms are buffered.
    void PushBackSamples(const uint8_t* const* planes, uint32_t frames, uint64_t sequence);
    // Takes up to frames samples per channel into planes[i]; answers the count of the last channel, 0
    // while the source is not ready.
    uint32_t PopFrontSamples(uint8_t* const* planes, uint32_t frames);

    // Set and cleared by the mixer (under its lock) while the source belongs to a running mixer.
    void Enable() { enabled_.store(true); }
    void Disable() { enabled_.store(false); }
    bool enabled() const { return enabled_.load(); }

    bool valid() const { return channels_ != 0; }
    uint32_t sample_rate() const { return sample_rate_; }
    uint32_t channels() const { return channels_; }
    InternalSampleType type() const { return type_; }

    // Samples buffered in ring i (tests and diagnostics).
    size_t buffered(uint32_t channel);
    bool ready();

  private:
    template <class T>
    void PushPlanes(std::array<std::unique_ptr<CircleBuffer<T>>, kNbMixMaxChannels>& rings,
                    const uint8_t* const* planes, uint32_t frames);
    template <class T>
    uint32_t PopPlanes(std::array<std::unique_ptr<CircleBuffer<T>>, kNbMixMaxChannels>& rings,
                       uint8_t* const* planes, uint32_t frames);
    size_t RingSize(uint32_t channel) const;  // caller holds mutex_
    void ClearRings();                        // caller holds mutex_

    const uint32_t sample_rate_;
    const uint32_t channels_;
    const InternalSampleType type_;
    Mutex mutex_;
    // Rings of the source's type only, one per channel.
    std::array<std::unique_ptr<CircleBuffer<int16_t>>, kNbMixMaxChannels> s16_rings_;  // guarded by mutex_
    std::array<std::unique_ptr<CircleBuffer<float>>, kNbMixMaxChannels> float_rings_;  // guarded by mutex_
    bool ready_ = false;                                                               // guarded by mutex_
    uint64_t sequence_ = ~uint64_t{0};                                                 // guarded by mutex_
    // Written by the mixer under its lock, read by producers under mutex_: atomic.
    std::atomic<bool> enabled_{false};
};
