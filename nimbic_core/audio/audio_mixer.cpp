/*
 * Mixes sources into fixed-size blocks on a thread paced by the clock. Start enables the listed
 * sources and launches Run, which sleeps until a block is due, clears the output planes and calls
 * Mix. Mix pulls each enabled source into the scratch planes, adds those to the output and passes
 * samples and peak to the callback. mutex_ guards the source list and running_, while the atomic
 * stop_ ends the loop without a lock.
 */
#include "audio/audio_mixer.h"

#include <algorithm>
#include <cstring>

#include "audio/audio_mix_source.h"
#include "audio/sample_math.h"
#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/os_time.h"
#include "graphics/util_math.h"

namespace {

// Scratch must cover the widest source, not just the mixer's channels: an 8-channel source popped
// by a stereo mixer writes all eight planes.
constexpr uint32_t kPlanes = kNbMixMaxChannels;

// Adds a scratch plane into the output plane of the same index, sample by sample, saturating.
template <class T>
void MixSample(uint8_t* out, const uint8_t* in, uint32_t frames) {
    auto* o = reinterpret_cast<T*>(out);
    const auto* s = reinterpret_cast<const T*>(in);
    for (uint32_t i = 0; i < frames; ++i)
        o[i] = AddAndNormaliz(o[i], s[i]);
}

// AbsMax folded over every sample of every plane, starting from 0.
template <class T>
T CalcPeak(uint8_t* const* planes, uint32_t channels, uint32_t frames) {
    T peak = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        const auto* p = reinterpret_cast<const T*>(planes[c]);
        for (uint32_t i = 0; i < frames; ++i)
            peak = AbsMax(peak, p[i]);
    }
    return peak;
}

// The peak as a linear amplitude of at most 1.0.
float AudioPeak(float peak) {
    return std::min(peak, 1.0f);
}

// A peak of 16384 becomes about 0.5, and 32767 becomes exactly 1.0.
float AudioPeak(int16_t peak) {
    return std::min(static_cast<float>(peak) / 32767.0f, 1.0f);
}

}  // namespace

// For example, 2400 frames at 48000 Hz are 50,000,000 ns.
uint64_t audio_frames_to_ns(uint32_t rate, uint64_t frames) {
    return util_mul_div64(frames, 1000000000ull, rate);
}

AudioMixer::AudioMixer(uint32_t sample_rate, uint32_t channels, InternalSampleType type, Callback* callback)
    : sample_rate_(sample_rate),
      channels_(channels >= 1 && channels <= kNbMixMaxChannels && sample_rate / 20 > 0 ? channels : 0),
      type_(type),
      callback_(callback) {
    if (channels_ == 0)
        Logger::default_logger()->Error("audio mixer refused: rate %u, channels %u", sample_rate, channels);
}

AudioMixer::~AudioMixer() {
    Stop();
}

bool AudioMixer::Start() {
    if (!valid()) return false;
    if (thread_) return true;
    {
        MutexLocker<Mutex> lock(mutex_);
        for (AudioMixSource* source : sources_)
            source->Enable();
        running_ = true;
    }
    // Reset before the thread exists: an earlier Stop left it true, and Run would return without
    // mixing.
    stop_.store(false);
    thread_.reset(Thread::Create());
    thread_->Start(this);
    return true;
}

void AudioMixer::Stop() {
    stop_.store(true);
    if (thread_) {
        thread_->Join();
        thread_.reset();
    }
    // Taken only after the join: Mix needs mutex_ to finish its block, so joining with it held
    // would deadlock.
    MutexLocker<Mutex> lock(mutex_);
    for (AudioMixSource* source : sources_)
        source->Disable();
    running_ = false;
}

void AudioMixer::AddSource(AudioMixSource* source) {
    if (!source || !source->valid()) return;
    if (source->type() != type_) {
        Logger::default_logger()->Warn("audio mixer: source of another sample type ignored");
        return;
    }
    MutexLocker<Mutex> lock(mutex_);
    // A second entry would pop the same rings twice per block and drain them at double speed.
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return;
    if (running_) source->Enable();
    sources_.push_back(source);
}

// Mix holds mutex_ for its whole block, so once this returns the mixer no longer touches the
// source and its owner may free it.
void AudioMixer::RemoveSource(AudioMixSource* source) {
    if (!source) return;
    MutexLocker<Mutex> lock(mutex_);
    const auto it = std::find(sources_.begin(), sources_.end(), source);
    if (it == sources_.end()) return;
    source->Disable();
    sources_.erase(it);
}

void AudioMixer::Run() {
    const uint64_t start = os::GetTimeNs();
    const uint32_t block = block_frames();
    // Four bytes per sample fit either type; 16-bit samples fill just the first half of a plane.
    const size_t plane_bytes = size_t{block} * 4;
    std::vector<uint8_t> storage(plane_bytes * kPlanes * 2);
    uint8_t* out[kPlanes];
    uint8_t* scratch[kPlanes];
    for (uint32_t i = 0; i < kPlanes; ++i) {
        out[i] = storage.data() + plane_bytes * i;
        scratch[i] = storage.data() + plane_bytes * (kPlanes + i);
    }
    uint64_t pts = start;
    uint64_t mixed = 0;
    while (!stop_.load()) {
        mixed += block;
        // Derived from the total frame count instead of adding up block lengths, so rounding
        // errors do not accumulate. At 11025 Hz a block is 551 frames, about 49.977 ms rather than
        // 50.
        const uint64_t target = start + audio_frames_to_ns(sample_rate_, mixed);
        os::SleepToNsFast(target);
        for (uint32_t i = 0; i < channels_; ++i)
            std::memset(out[i], 0, plane_bytes);
        Mix(out, scratch, block, pts);
        // A block is stamped with the start of its time span: the first gets start, the second
        // start plus one block.
        pts = target;
    }
}

void AudioMixer::Mix(uint8_t** out, uint8_t** scratch, uint32_t frames, uint64_t pts) {
    const uint32_t bytes = SampleBytes(type_);
    MutexLocker<Mutex> lock(mutex_);
    for (AudioMixSource* source : sources_) {
        if (!source->enabled()) continue;
        // Only the mixer's channels are read back; a source's planes beyond them are never looked at.
        for (uint32_t i = 0; i < channels_; ++i)
            std::memset(scratch[i], 0, size_t{frames} * bytes);
        // A short pop is still mixed, as the zeroed rest of scratch adds silence. In the same way
        // a mono source adds nothing to the second plane of a stereo mixer.
        if (source->PopFrontSamples(scratch, frames) == 0) continue;
        for (uint32_t i = 0; i < channels_; ++i) {
            if (type_ == InternalSampleType::kFloat) {
                MixSample<float>(out[i], scratch[i], frames);
            } else {
                MixSample<int16_t>(out[i], scratch[i], frames);
            }
        }
    }
    const float peak = Peak(out, frames);
    if (callback_) {
        callback_->OnMixSamples(out, frames, pts);
        callback_->OnMixPeak(peak);
    }
}

float AudioMixer::Peak(uint8_t* const* planes, uint32_t frames) const {
    if (type_ == InternalSampleType::kFloat) return AudioPeak(CalcPeak<float>(planes, channels_, frames));
    return AudioPeak(CalcPeak<int16_t>(planes, channels_, frames));
}
