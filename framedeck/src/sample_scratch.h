#pragma once

#include <cstdint>
#include <vector>

namespace ff {

// Sample planes kept between audio requests so that the steady path allocates nothing: grown when a request
// needs more room, freed by release(). Not thread-safe: owned by one decoder and used under its mutex.
class SampleScratch {
  public:
    SampleScratch() = default;
    ~SampleScratch();
    SampleScratch(const SampleScratch&) = delete;
    SampleScratch& operator=(const SampleScratch&) = delete;

    // Room for count samples of channels x format (an FFmpeg sample format); false when out of memory.
    // The contents are not kept.
    bool reserve(int channels, int format, int count);
    void release();

    uint8_t** planes() { return planes_.data(); }

  private:
    std::vector<uint8_t*> planes_;  // one per channel (planar) or one; all point into planes_[0]'s block
    int channels_ = 0;
    int format_ = -1;
    int capacity_ = 0;
};

}  // namespace ff
