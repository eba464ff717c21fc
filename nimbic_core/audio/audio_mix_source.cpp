/*
 * Buffers planar audio between producer threads and a mixer thread, with one ring per channel.
 * PushBackSamples appends a block and PopFrontSamples removes one once ready_ is set, both under
 * mutex_. Each picks the ring array by type_ and hands it to a template that repeats the step for
 * every channel. A changed sequence number empties the rings and clears ready_, so samples of two
 * streams never sit in a ring together.
 */
#include "audio/audio_mix_source.h"

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"

AudioMixSource::AudioMixSource(uint32_t sample_rate, uint32_t channels, InternalSampleType type)
    : sample_rate_(sample_rate),
      channels_(channels >= 1 && channels <= kNbMixMaxChannels && sample_rate > 0 ? channels : 0),
      type_(type) {
    if (channels_ == 0) {
        Logger::default_logger()->Error("audio mix source refused: rate %u, channels %u", sample_rate,
                                        channels);
        return;
    }
    // Widened before multiplying, so a high rate cannot overflow 32 bits; 48000 Hz gives 480000
    // samples per ring.
    const uint64_t capacity = uint64_t{sample_rate_} * 10;
    for (uint32_t i = 0; i < channels_; ++i) {
        if (type_ == InternalSampleType::kFloat) {
            float_rings_[i] = std::make_unique<CircleBuffer<float>>(capacity);
        } else {
            s16_rings_[i] = std::make_unique<CircleBuffer<int16_t>>(capacity);
        }
    }
}

AudioMixSource::~AudioMixSource() = default;

template <class T>
void AudioMixSource::PushPlanes(std::array<std::unique_ptr<CircleBuffer<T>>, kNbMixMaxChannels>& rings,
                                const uint8_t* const* planes, uint32_t frames) {
    // At 48000 Hz the limit is 4800 samples: an idle ring that holds 4800 and gets 480 more
    // reaches 5280, and discarding 480 brings it back to 4800.
    const size_t idle_limit = sample_rate_ / 10;
    for (uint32_t i = 0; i < channels_; ++i) {
        rings[i]->PushBack(reinterpret_cast<const T*>(planes[i]), frames);
        // An idle source keeps only about its newest 100 ms.
        if (!enabled() && rings[i]->size() > idle_limit) rings[i]->PopFront(nullptr, frames);
    }
}

template <class T>
uint32_t AudioMixSource::PopPlanes(std::array<std::unique_ptr<CircleBuffer<T>>, kNbMixMaxChannels>& rings,
                                   uint8_t* const* planes, uint32_t frames) {
    size_t taken = 0;
    // A null planes[i] still discards its samples, so that channel's ring stays in step with the
    // others.
    for (uint32_t i = 0; i < channels_; ++i)
        taken = rings[i]->PopFront(planes[i] ? reinterpret_cast<T*>(planes[i]) : nullptr, frames);
    return static_cast<uint32_t>(taken);
}

void AudioMixSource::PushBackSamples(const uint8_t* const* planes, uint32_t frames, uint64_t sequence) {
    if (!planes || channels_ == 0) return;
    MutexLocker<Mutex> lock(mutex_);
    // sequence_ starts at the largest 64-bit value, so a first push with any other number also
    // comes through here.
    if (sequence != sequence_) {
        Logger::default_logger()->Warn("audio mix source new sequence ");
        ready_ = false;
        ClearRings();
        sequence_ = sequence;
    }
    if (type_ == InternalSampleType::kFloat) {
        PushPlanes(float_rings_, planes, frames);
    } else {
        PushPlanes(s16_rings_, planes, frames);
    }
    // Once set, ready_ stays true even when the rings run dry; a new sequence is what clears it.
    if (!ready_) ready_ = RingSize(0) + frames >= sample_rate_ / 10;
}

uint32_t AudioMixSource::PopFrontSamples(uint8_t* const* planes, uint32_t frames) {
    if (!planes || channels_ == 0) return 0;
    MutexLocker<Mutex> lock(mutex_);
    if (!ready_) return 0;
    if (type_ == InternalSampleType::kFloat) return PopPlanes(float_rings_, planes, frames);
    return PopPlanes(s16_rings_, planes, frames);
}

size_t AudioMixSource::buffered(uint32_t channel) {
    MutexLocker<Mutex> lock(mutex_);
    return RingSize(channel);
}

bool AudioMixSource::ready() {
    MutexLocker<Mutex> lock(mutex_);
    return ready_;
}

// Takes no lock itself, so PushBackSamples can call it while holding mutex_. A channel out of
// range counts as empty.
size_t AudioMixSource::RingSize(uint32_t channel) const {
    if (channel >= channels_) return 0;
    return type_ == InternalSampleType::kFloat ? float_rings_[channel]->size() : s16_rings_[channel]->size();
}

void AudioMixSource::ClearRings() {
    for (uint32_t i = 0; i < channels_; ++i) {
        // The array that does not match type_ holds null pointers, hence both tests.
        if (float_rings_[i]) float_rings_[i]->Clear();
        if (s16_rings_[i]) s16_rings_[i]->Clear();
    }
}
