// Links libnimbic_export.so only: the exported audio classes used from outside the library, as a host
// would use them (its own RefCountedObject<NbAudioInput>, its own callback subclass).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/nb_audio_input.h"
#include "audio/nb_audio_mixer.h"
#include "graphics/ref_counted_object.h"
#include "graphics/scoped_refptr.h"

namespace {

// Records what the mixer reports under one mutex so the test thread can read it later. Entry i of
// each vector belongs to the same mix.
class FirstSamples : public NbAudioMixer::Callback {
  public:
    void OnMixSamples(uint8_t** planes, uint32_t frames, uint64_t) override {
        // Reads the right plane, so this needs stereo output and at least one frame. memcpy makes
        // no assumption about the alignment of the byte pointer.
        int16_t first;
        std::memcpy(&first, planes[1], sizeof(first));
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(frames);
        firsts_.push_back(first);
    }
    void OnMixPeak(float peak) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            peaks_.push_back(peak);
        }
        cv_.notify_all();
    }
    // Counts peaks only, so a caller that then reads firsts_ relies on a mix's samples being
    // reported before its peak. A timeout returns normally, and the caller has to check the count.
    void WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return peaks_.size() >= n; });
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<uint32_t> frames_;  // guarded by mutex_
    std::vector<int16_t> firsts_;   // guarded by mutex_
    std::vector<float> peaks_;      // guarded by mutex_
};

TEST(AudioClassesAbiTest, HostMadeInputMixesThroughTheSharedLibrary) {
    FirstSamples callback;
    scoped_refptr<RefCountedObject<NbAudioInput>> input(
        new RefCountedObject<NbAudioInput>(44100u, 2u, kNbMixSampleS16));
    ASSERT_NE(input->soruce(), nullptr);
    {
        // Declared after callback, so the mixer is destroyed before the object it calls into.
        NbAudioMixer mixer(44100, 2, kNbMixSampleS16, &callback);
        mixer.AddInput(input.get());
        EXPECT_FALSE(input->HasOneRef());
        std::vector<int16_t> left(4410, 100);
        std::vector<int16_t> right(4410, -32767);
        const uint8_t* planes[2] = {reinterpret_cast<uint8_t*>(left.data()),
                                    reinterpret_cast<uint8_t*>(right.data())};
        // Pushed before Start so the first mix already has data. 4410 frames fill two mixes of
        // 2205, and the third finds nothing left and reports silence.
        input->PushBackSamples(planes, 4410, 1);
        ASSERT_TRUE(mixer.Start());
        callback.WaitFor(3);
    }  // destroyed while running: stops, joins and releases the input
    EXPECT_TRUE(input->HasOneRef());
    std::lock_guard<std::mutex> lock(callback.mutex_);
    ASSERT_GE(callback.peaks_.size(), 3u);
    EXPECT_EQ(callback.frames_[0], 2205u);
    EXPECT_EQ(callback.firsts_[0], -32767);
    EXPECT_EQ(callback.firsts_[1], -32767);
    EXPECT_EQ(callback.firsts_[2], 0);
    // The louder right side sets the peak: 32767 / 32767 is 1.0, whatever the 100 on the left.
    EXPECT_FLOAT_EQ(callback.peaks_[0], 1.0f);
    EXPECT_FLOAT_EQ(callback.peaks_[2], 0.0f);
}

}  // namespace
