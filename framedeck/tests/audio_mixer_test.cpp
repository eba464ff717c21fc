/*
 * Drives ff::AudioMixer through its cycle of begin, writes and end, and compares the mixed samples
 * with hand-computed ones; getAudioPeak is checked last. Frames built in pool memory go to a
 * writer, looked up by the address of a source, which mixes them into the open window and keeps
 * what does not fit. Adjoining windows carry over those leftovers and the running sample count,
 * while a gap starts afresh, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aframe_ctx.h"
#include "audio_mixer.h"
#include "zx_frame_pool.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

using ff::Range;
using ff::Rational;

// An interleaved S16 frame of `samples` (channels interleaved) in pool memory, as the decoder makes them.
std::shared_ptr<ff::AFrameCtx> s16_frame(int channels, const std::vector<int16_t>& samples) {
    auto frame = std::make_shared<ff::AFrameCtx>();
    frame->channels = channels;
    frame->sample_rate = 44100;
    frame->format = AV_SAMPLE_FMT_S16;
    // nb_samples counts per channel: 16 values in 2 channels make 8 samples and 32 bytes.
    frame->nb_samples = static_cast<int32_t>(samples.size()) / channels;
    frame->buffer_size = static_cast<int32_t>(samples.size() * sizeof(int16_t));
    frame->buffer = static_cast<uint8_t*>(zx::mempool::malloc(static_cast<uint32_t>(frame->buffer_size), 16));
    // An empty vector's data() may be null, which memcpy does not accept even for 0 bytes.
    if (!samples.empty()) memcpy(frame->buffer, samples.data(), samples.size() * sizeof(int16_t));
    frame->data[0] = frame->buffer;
    frame->linesize[0] = frame->buffer_size;
    return frame;
}

// Mono ramp: sample i holds first + i.
std::shared_ptr<ff::AFrameCtx> ramp(int first, int count) {
    std::vector<int16_t> s(count);
    for (int i = 0; i < count; ++i)
        s[i] = static_cast<int16_t>(first + i);
    return s16_frame(1, s);
}

std::vector<int16_t> samples_of(const ff::PcmBuffer& b) {
    // b.size counts bytes. Copying keeps the result stable when the mixer reuses its buffer for
    // the next window.
    std::vector<int16_t> out(b.size / 2);
    memcpy(out.data(), b.data, out.size() * 2);
    return out;
}

Range window_ms(int64_t start, int64_t end) {
    return Range{Rational{start, 1000}, Rational{end, 1000}};
}

TEST(AudioMixer, ContiguousWindowsKeepAnExactRunningCount) {
    struct Case {
        int rate;
        int window_ms;
        std::vector<int> first_needs;
        int windows;
        int64_t total;
    };
    // The needs are samples per channel and follow the rounded running end, not each window alone.
    // At 22050 Hz a 10 ms window is 220.5 samples, so the ends fall at 221, 441, 662 and 882 and
    // the windows need 221, 220, 221, 220. Rounding each window up by itself would reach 22100
    // after 100 windows instead of 22050.
    const Case cases[] = {
        {22050, 10, {221, 220, 221, 220}, 100, 22050},
        {44100, 20, {882, 882, 882}, 500, 441000},
        {48000, 7, {336, 336}, 143, 48048},
        {11025, 3, {33, 33, 33, 33, 33, 33, 34}, 333, 11014},
    };
    for (const Case& c : cases) {
        ff::AudioMixer mixer(c.rate, 2, ff::kSampleS16);
        int64_t total = 0;
        for (int w = 0; w < c.windows; ++w) {
            mixer.begin(window_ms(w * c.window_ms, (w + 1) * c.window_ms));
            auto out = mixer.end();
            ASSERT_TRUE(out);
            int need = out->size / 4;  // stereo 16-bit
            if (w < static_cast<int>(c.first_needs.size())) {
                EXPECT_EQ(need, c.first_needs[w]) << c.rate << " window " << w;
            }
            total += need;
        }
        EXPECT_EQ(total, c.total) << c.rate;
    }
}

TEST(AudioMixer, CarriesSamplesOverAndRestartsOnAGap) {
    ff::AudioMixer mixer(44100, 1, ff::kSampleS16);
    int source = 0;
    const Range first{Rational{0, 30}, Rational{1, 30}};  // 1470 samples
    mixer.begin(first);
    auto writer = mixer.getBuffer(&source);
    EXPECT_EQ(writer, mixer.getBuffer(&source));
    ASSERT_TRUE(writer->write(ramp(0, 1500), 128));
    std::vector<int16_t> out = samples_of(*mixer.end());
    ASSERT_EQ(out.size(), 1470u);
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 1469);

    // The 30 samples left open the next window, then the new frame follows.
    mixer.begin(Range{Rational{1, 30}, Rational{2, 30}});
    ASSERT_TRUE(writer->write(ramp(10000, 1470), 128));
    out = samples_of(*mixer.end());
    ASSERT_EQ(out.size(), 1470u);
    EXPECT_EQ(out[0], 1470);
    EXPECT_EQ(out[29], 1499);
    EXPECT_EQ(out[30], 10000);
    // The 30 carried samples leave room for 1440 of the new 1470, so the window ends on number
    // 1439 of the ramp.
    EXPECT_EQ(out[1469], 10000 + 1439);

    // A gap empties the writers (the 31 samples left are dropped) and counts from the new start.
    mixer.begin(window_ms(1000, 1010));
    // An empty frame adds no samples, so the result of this write tells whether the writer still
    // held earlier ones.
    EXPECT_FALSE(writer->write(ramp(0, 0), 128));  // nothing queued any more
    auto buffer = mixer.end();
    EXPECT_EQ(buffer->size, 441 * 2);
    for (int16_t s : samples_of(*buffer))
        ASSERT_EQ(s, 0);
    EXPECT_EQ(mixer.range(), window_ms(1000, 1010));
}

TEST(AudioMixer, SourcesMixWithVolumeAndSaturation) {
    ff::AudioMixer mixer(8000, 2, ff::kSampleS16);
    int a = 0, b = 0, c = 0;
    mixer.begin(window_ms(0, 1));  // 8 stereo samples
    EXPECT_TRUE(mixer.getBuffer(&a)->write(s16_frame(2, std::vector<int16_t>(16, 20000)), 128));
    EXPECT_TRUE(mixer.getBuffer(&b)->write(s16_frame(2, std::vector<int16_t>(16, 20000)), 128));
    EXPECT_TRUE(mixer.getBuffer(&c)->write(s16_frame(2, std::vector<int16_t>(4, -1000)), 64));
    std::vector<int16_t> out = samples_of(*mixer.end());
    ASSERT_EQ(out.size(), 16u);
    // 20000 + 20000 is clamped to 32767 before the third source adds -1000 * 64 / 128 = -500,
    // giving 32267. One clamp at the very end would turn 39500 into 32767, so the order of the
    // writes matters.
    EXPECT_EQ(out[0], 32767 - 500);  // saturated, then the third source at half volume
    EXPECT_EQ(out[3], 32767 - 500);
    EXPECT_EQ(out[4], 32767);  // the short third source ends after two stereo samples
}

TEST(AudioMixer, WritesOutsideAWindowAreKeptForTheNext) {
    ff::AudioMixer mixer(1000, 1, ff::kSampleS16);
    int key = 0;
    auto writer = mixer.getBuffer(&key);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writer->write(ramp(1, 5), 128));  // before the first begin
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"***ERROR***  need_samples <= 0, must call 'begin()'\"\n"), std::string::npos)
        << err;
    EXPECT_FALSE(mixer.end());

    mixer.begin(window_ms(0, 10));  // 10 samples; a first window starts a run, which empties the writers
    std::vector<int16_t> out = samples_of(*mixer.end());
    EXPECT_EQ(out, std::vector<int16_t>(10, 0));  // end without writes: zeros of the window's size
    ::testing::internal::CaptureStderr();
    // The write reports false because no window is open, yet the three samples stay queued in the
    // writer.
    EXPECT_FALSE(writer->write(ramp(100, 3), 128));  // after end
    ::testing::internal::GetCapturedStderr();

    // Starts exactly where the last window ended; a gap here would empty the writer and lose the
    // kept samples.
    mixer.begin(window_ms(10, 20));
    EXPECT_TRUE(writer->write(ramp(0, 0), 128));  // mixes what was kept after end
    out = samples_of(*mixer.end());
    EXPECT_EQ(out, (std::vector<int16_t>{100, 101, 102, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(AudioMixer, OutputBufferIsReusedInPlaceAndReplacedWhenTooSmall) {
    ff::AudioMixer mixer(1000, 1, ff::kSampleS16);
    int key = 0;
    mixer.begin(window_ms(0, 20));
    mixer.getBuffer(&key)->write(ramp(7, 20), 128);
    auto first = mixer.end();
    uint8_t* data = first->data;
    // This window needs 20 bytes and the buffer holds 40, so the same object comes back, and
    // whoever still holds first sees its samples overwritten.
    mixer.begin(window_ms(20, 30));
    auto second = mixer.end();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->data, data);
    EXPECT_EQ(second->size, 20);
    EXPECT_EQ(samples_of(*second), std::vector<int16_t>(10, 0));  // zeroed at begin

    // 70 samples need 140 bytes, more than the old capacity of 40, so end() hands out a new
    // buffer.
    mixer.begin(window_ms(30, 100));
    mixer.getBuffer(&key)->write(ramp(5, 70), 128);
    auto bigger = mixer.end();
    EXPECT_NE(bigger, first);
    EXPECT_EQ(first->capacity, 40);  // the old holder keeps its buffer
    EXPECT_EQ(samples_of(*bigger).back(), 74);

    // A window ending before the previous end needs nothing.
    mixer.begin(Range{Rational{100, 1000}, Rational{50, 1000}});
    EXPECT_EQ(mixer.end()->size, 0);
}

TEST(AudioMixer, RefusesFramesInAnotherLayoutAndWritersOutliveTheMixer) {
    std::shared_ptr<ff::PcmWriterBase> writer;
    {
        ff::AudioMixer mixer(1000, 2, ff::kSampleS16);
        int rate = 0, channels = 0;
        ff::SampleFormat format = ff::kSampleNone;
        mixer.getFormat(&rate, &channels, &format);
        EXPECT_EQ(rate, 1000);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(format, ff::kSampleS16);
        mixer.getFormat(nullptr, nullptr, nullptr);

        int key = 0;
        writer = mixer.getBuffer(&key);
        mixer.begin(window_ms(0, 10));
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(writer->write(ramp(0, 10), 128));  // mono into a stereo mixer
        auto flt = s16_frame(2, std::vector<int16_t>(20, 1));
        // Only the format tag changes; the bytes are still 16-bit, so the refusal has to come from
        // the tag.
        flt->format = AV_SAMPLE_FMT_FLT;
        EXPECT_FALSE(writer->write(flt, 128));
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(writer->write(nullptr, 128));
        for (int16_t s : samples_of(*mixer.end()))
            ASSERT_EQ(s, 0);
    }
    // The layout matches this time, so the refusal comes from the mixer being gone; the shared
    // pointer keeps the writer itself alive.
    EXPECT_FALSE(writer->write(s16_frame(2, std::vector<int16_t>(20, 1)), 128));
}

TEST(AudioPeak, InterleavedAndPlanarFrames) {
    // The peak is a magnitude scaled to the second argument: 16384 / 32768 * 100 = 50.
    EXPECT_EQ(ff::getAudioPeak(s16_frame(1, {100, -16384, 300}), 100), 50);
    EXPECT_EQ(ff::getAudioPeak(nullptr, 100), 0);

    // Planar 16-bit: only the first plane (its linesize bytes) is measured.
    auto planar = s16_frame(2, {100, -16384, 300, 32000, 32000, 32000});
    planar->format = AV_SAMPLE_FMT_S16P;
    planar->planar = true;
    planar->nb_samples = 3;
    // Three 16-bit samples take 6 bytes. Reading on into the second plane would meet 32000 and
    // give about 97.
    planar->linesize[0] = 6;
    planar->data[1] = planar->buffer + 6;
    EXPECT_EQ(ff::getAudioPeak(planar, 100), 50);
}

}  // namespace
