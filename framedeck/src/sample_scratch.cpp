/*
 * Keeps one FFmpeg sample block for reuse, replacing it when the channel count or format changes
 * or more room is needed; an empty plane list means that no block is held.
 */
#include "sample_scratch.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace ff {

SampleScratch::~SampleScratch() {
    release();
}

bool SampleScratch::reserve(int channels, int format, int count) {
    if (channels <= 0 || count <= 0) return false;
    if (!planes_.empty() && channels == channels_ && format == format_ && count <= capacity_) return true;
    // Grow with headroom: request sizes wander by a few samples around one value.
    const bool same_shape = !planes_.empty() && channels == channels_ && format == format_;
    // With a capacity of 1024, a request for 1030 gets 1536. The 64-bit arithmetic keeps the
    // growth from overflowing before the limit.
    int64_t room = std::max<int64_t>(count, same_shape ? int64_t{capacity_} * 3 / 2 : 0);
    room = std::min<int64_t>((room + 255) / 256 * 256, INT32_MAX);
    // Resets the fields too, so a failed allocation leaves an empty scratch and the next call
    // tries again.
    release();
    const auto fmt = static_cast<AVSampleFormat>(format);
    planes_.assign(static_cast<size_t>(av_sample_fmt_is_planar(fmt) ? channels : 1), nullptr);
    if (av_samples_alloc(planes_.data(), nullptr, channels, static_cast<int>(room), fmt, 0) < 0) {
        planes_.clear();
        return false;
    }
    channels_ = channels;
    format_ = format;
    capacity_ = static_cast<int>(room);
    return true;
}

void SampleScratch::release() {
    if (!planes_.empty()) av_freep(&planes_[0]);
    planes_.clear();
    channels_ = 0;
    format_ = -1;
    capacity_ = 0;
}

}  // namespace ff
