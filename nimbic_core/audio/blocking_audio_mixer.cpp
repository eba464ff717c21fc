/*
 * Queues 16-bit stereo audio per channel and sums it on request. PushSample applies the volume and
 * appends whole frames to the ring found by id. Mix clears the output, then pops up to the
 * requested number of frames from every ring and adds them in.
 */
#include "audio/blocking_audio_mixer.h"

#include <atomic>
#include <cstring>

#include "audio/sample_math.h"

namespace {

// fetch_add returns the old value, so the first id is 1. Relaxed order is enough because the ids
// only have to be unique.
int64_t NextChannelId() {
    static std::atomic<int64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

int64_t BlockingAudioMixer::AddChannel() {
    const int64_t id = NextChannelId();
    channels_.emplace(id, std::make_unique<Ring>(kRingFrames));
    return id;
}

void BlockingAudioMixer::PushSample(int64_t id, uint8_t* data, uint32_t size, int32_t volume) {
    const auto it = channels_.find(id);
    if (it == channels_.end() || !data) return;
    if (volume != 100) {
        // Covers every whole sample, even outside a whole frame: size 6 rescales three samples,
        // yet one 4-byte frame is queued.
        for (uint32_t i = 0; i + 1 < size; i += 2) {
            int16_t sample;
            std::memcpy(&sample, data + i, sizeof(sample));
            sample = ScaleVolume(sample, volume);
            std::memcpy(data + i, &sample, sizeof(sample));
        }
    }
    const uint32_t frames = size / 4;
    if (frames == 0) return;
    if (reinterpret_cast<uintptr_t>(data) % alignof(int32_t) == 0) {
        it->second->PushBack(reinterpret_cast<const int32_t*>(data), frames);
        return;
    }
    // The caller's block may sit at any address; copy it to aligned frames first.
    std::vector<int32_t> aligned(frames);
    std::memcpy(aligned.data(), data, size_t{frames} * 4);
    it->second->PushBack(aligned.data(), frames);
}

void BlockingAudioMixer::Mix(uint8_t* out, uint32_t size) {
    if (!out) return;
    const size_t frames = size / 4;
    std::memset(out, 0, frames * 4);
    if (frames == 0) return;
    // Follows the clearing of out and precedes any pop, so a failed allocation leaves silence and
    // full rings.
    scratch_.resize(frames);
    for (auto& [id, ring] : channels_) {
        // A ring with too few frames leaves these zeros at the tail, which mix as silence.
        std::fill(scratch_.begin(), scratch_.end(), 0);
        if (ring->PopFront(scratch_.data(), frames) == 0) continue;
        const auto* in = reinterpret_cast<const uint8_t*>(scratch_.data());
        // Left and right are added as separate 16-bit values, so each saturates on its own; 2
        // frames take 4 additions.
        for (size_t i = 0; i < frames * 2; ++i) {
            int16_t a;
            int16_t b;
            std::memcpy(&a, out + i * 2, 2);
            std::memcpy(&b, in + i * 2, 2);
            const int16_t sum = AddAndNormaliz(a, b);
            std::memcpy(out + i * 2, &sum, 2);
        }
    }
}

void BlockingAudioMixer::Clear() {
    for (auto& [id, ring] : channels_)
        ring->Clear();
}
