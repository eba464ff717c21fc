// The speed and filter decoder on real media: filter texts (also under a comma-decimal locale), speed
// limits, video frames from the scaled (and mirrored) source times, filtered pictures, and audio whose
// length follows the speed while its pitch stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "async_media_fixture.h"
#include "ffdecoder2.h"
#include "locale_helper.h"
#include "tsan_ffmpeg.h"
#include "utils/logger.h"

namespace {

using fdasync::AsyncMedia;

// Collects the library logger's lines while alive.
class LogLines {
  public:
    LogLines() {
        tolk::Logger::instance()->setSink(
            [this](const char* tag, int level, const char*, int, const char* msg) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(std::string(tag) + "|" + std::to_string(level) + "|" + msg);
            });
    }
    ~LogLines() { tolk::Logger::instance()->setSink(nullptr); }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;  // guarded by mutex_
};

struct FilterCase {
    ff::StreamType type;
    const char* filters;
    double speed;
    const char* expected;
};

class CombineFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CombineFilters, BuildsTheTempoFilterThenTheCallersText) {
    const auto& c = GetParam();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ff::combineFilters(c.type, c.filters, c.speed), c.expected);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[filter] type=" + std::to_string(c.type) + ", *****-> " + c.expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, CombineFilters,
                         ::testing::Values(FilterCase{ff::kStreamAudio, "null", 2.0, "atempo=2.000000"},
                                           FilterCase{ff::kStreamAudio, "volume=0.5", 2.0,
                                                      "atempo=2.000000, volume=0.5"},
                                           FilterCase{ff::kStreamAudio, "anull", 0.5, "atempo=0.500000"},
                                           FilterCase{ff::kStreamAudio, "", 1.234, "atempo=1.234000"},
                                           FilterCase{ff::kStreamAudio, "anull", 1.0, ""},
                                           FilterCase{ff::kStreamAudio, "volume=2", 1.0, "volume=2"},
                                           FilterCase{ff::kStreamVideo, "hflip", 2.0, "hflip"},
                                           FilterCase{ff::kStreamVideo, "null", 3.0, ""}));

TEST(SpeedDecoderLocale, NumbersKeepTheirPointUnderACommaDecimalLocale) {
    if (!build_test_locale("de_DE", "UTF-8", "de_DE.UTF-8"))
        GTEST_SKIP() << "localedef cannot build de_DE here";
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");  // the locale is really in force
    testing::internal::CaptureStderr();
    const std::string text = ff::combineFilters(ff::kStreamAudio, "volume=0.5", 2.5);
    testing::internal::GetCapturedStderr();
    ff::FFDecoder2 dec;
    std::vector<std::string> lines;
    {
        LogLines log;
        EXPECT_FALSE(dec.setSpeed(0.4));
        lines = log.lines();
    }
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "atempo=2.500000, volume=0.5");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "zx|2|\"speed = 0.400 is invalid, limited: (0, 3.0]\"\n");
}

struct SpeedLimitCase {
    double speed;
    bool accepted;
};

class SpeedLimits : public ::testing::TestWithParam<SpeedLimitCase> {};

TEST_P(SpeedLimits, AcceptsHalfToThreeInclusive) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* audio = fdtest::first_stream(AsyncMedia::instance().tone(), ff::kStreamAudio);
    ASSERT_NE(audio, nullptr);
    ff::FFDecoder2 dec;
    ASSERT_TRUE(dec.open(audio));
    const double s = GetParam().speed;
    LogLines log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dec.setSpeed(s), GetParam().accepted);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dec.speed(), GetParam().accepted ? s : 1.0);
    EXPECT_EQ(log.lines().size(), GetParam().accepted ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedLimits,
                         ::testing::Values(SpeedLimitCase{0.4, false}, SpeedLimitCase{3.5, false},
                                           SpeedLimitCase{0.5, true}, SpeedLimitCase{3.0, true},
                                           SpeedLimitCase{1.0, true}, SpeedLimitCase{std::nan(""), false}));

TEST(SpeedDecoder, SettersChangeNothingWithoutAStream) {
    ff::FFDecoder2 dec;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dec.setSpeed(2.0));
    EXPECT_FALSE(dec.setFilters("vflip"));
    dec.setRevert(true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dec.speed(), 1.0);
    EXPECT_EQ(err, "");
}

// --- video ----------------------------------------------------------------------------------------------

struct VideoCase {
    double speed;
    bool revert;
    ff::Rational request;  // seconds
    int source_frame;      // the clip's frame that must come back
};

class SpeedVideo : public ::testing::TestWithParam<VideoCase> {};

TEST_P(SpeedVideo, FramesComeFromTheScaledSourceTime) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* video = fdtest::first_stream(AsyncMedia::instance().clip(), ff::kStreamVideo);
    ASSERT_NE(video, nullptr);
    const auto& c = GetParam();
    ff::FFDecoder2 dec;
    ASSERT_TRUE(dec.open(video));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dec.setSpeed(c.speed));
    dec.setRevert(c.revert);
    testing::internal::GetCapturedStderr();
    ff::RequireVideoFrame req;
    req.pts = c.request;
    req.fmt = ff::kPixelYuv420p;
    auto pic = dec.getVideoFrame(req);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->pts, AsyncMedia::frame_us(c.source_frame));
}

INSTANTIATE_TEST_SUITE_P(
    Times, SpeedVideo,
    ::testing::Values(VideoCase{1.0, false, {1, 1}, 30},    // unchanged
                      VideoCase{2.0, false, {1, 2}, 30},    // 0.5 s x 2
                      VideoCase{2.0, false, {7, 10}, 42},   // 1.4 s
                      VideoCase{0.5, false, {2, 1}, 30},    // 1 s
                      VideoCase{1.234, false, {1, 1}, 36},  // x 123/100: 1.23 s, before frame 37 (1.233 s)
                      VideoCase{3.0, false, {1, 1}, 90},    // 3 s
                      VideoCase{1.0, true, {1, 1}, 90},     // 4 s - 1 s
                      VideoCase{2.0, true, {1, 2}, 90},     // 4 s - 0.5 s x 2
                      VideoCase{1.0, true, {3, 1}, 30}));   // 4 s - 3 s

// RGBA pictures of the same frame, plain and through the caller's filter.
TEST(SpeedDecoderFilters, VideoFramesPassTheCallersFilter) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* video = fdtest::first_stream(AsyncMedia::instance().clip(), ff::kStreamVideo);
    ASSERT_NE(video, nullptr);
    ff::FFDecoder plain;
    ff::FFDecoder2 flipped;
    ASSERT_TRUE(plain.open(video));
    ASSERT_TRUE(flipped.open(video));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(flipped.setFilters("vflip"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("open filter: vflip\n"), std::string::npos);

    ff::RequireVideoFrame req;
    req.pts = ff::Rational{1, 1};
    req.fmt = ff::kPixelRgba;
    auto a = plain.getVideoFrame(req);
    auto b = flipped.getVideoFrame(req);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_EQ(a->pts, b->pts);
    ASSERT_EQ(a->height, b->height);
    const int h = a->height;
    const int row = a->width * 4;
    // Row y of the flipped picture is row h-1-y of the plain one (up to chroma interpolation).
    for (int y : {0, h / 3, h - 1}) {
        const uint8_t* fa = a->data[0] + (h - 1 - y) * a->linesize[0];
        const uint8_t* fb = b->data[0] + y * b->linesize[0];
        long diff = 0;
        for (int i = 0; i < row; ++i)
            diff += std::abs(int(fa[i]) - int(fb[i]));
        EXPECT_LT(double(diff) / row, 3.0) << "row " << y;
    }
    EXPECT_NE(0, std::memcmp(a->data[0], b->data[0], row));  // the top rows really differ

    // An empty text closes the filter set: the same picture as the plain decoder.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(flipped.setFilters(nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("close filter: "), std::string::npos);
    auto c = flipped.getVideoFrame(req);
    ASSERT_TRUE(c);
    EXPECT_EQ(0, std::memcmp(a->data[0], c->data[0], static_cast<size_t>(a->linesize[0]) * h));

    // A text FFmpeg cannot parse fails and leaves the decoder without a filter set.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(flipped.setFilters("no_such_filter_xyz"));
    testing::internal::GetCapturedStderr();
    auto d = flipped.getVideoFrame(req);
    ASSERT_TRUE(d);
    EXPECT_EQ(0, std::memcmp(a->data[0], d->data[0], static_cast<size_t>(a->linesize[0]) * h));
}

TEST(SpeedDecoderFilters, RevertIsRefusedForAudio) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* audio = fdtest::first_stream(AsyncMedia::instance().tone(), ff::kStreamAudio);
    ASSERT_NE(audio, nullptr);
    ff::FFDecoder2 dec;
    ASSERT_TRUE(dec.open(audio));
    testing::internal::CaptureStderr();
    dec.setRevert(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(stream.type=1) unsupport revert ...\n");
}

// --- audio ----------------------------------------------------------------------------------------------

// Frequency of the left channel of interleaved stereo s16 samples, from its rising zero crossings.
double tone_hz(const std::vector<int16_t>& stereo, int rate) {
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2) {
        if (stereo[i - 2] < 0 && stereo[i] >= 0) {
            const int frame = static_cast<int>(i / 2);
            if (first < 0) first = frame;
            last = frame;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return double(crossings - 1) * rate / (last - first);
}

// A request for [from_ms, to_ms) as interleaved stereo s16 at the fixture's rate.
ff::RequireAudioFrame stereo_s16(int from_ms, int to_ms) {
    ff::RequireAudioFrame req;
    req.range = ff::Range{ff::Rational{from_ms, 1000}, ff::Rational{to_ms, 1000}};
    req.fmt = ff::kSampleS16;
    req.sample_rate = AsyncMedia::kRate;
    req.channels = 2;
    return req;
}

class SpeedAudio : public ::testing::TestWithParam<double> {};

TEST_P(SpeedAudio, LengthFollowsTheSpeedAndThePitchStays) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* audio = fdtest::first_stream(AsyncMedia::instance().tone(), ff::kStreamAudio);
    ASSERT_NE(audio, nullptr);
    const double speed = GetParam();
    ff::FFDecoder2 dec;
    ASSERT_TRUE(dec.open(audio));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dec.setSpeed(speed));
    testing::internal::GetCapturedStderr();

    // Consecutive requests of 100 ms: up to 1.5 s asked, that times the speed of the 4 s source consumed.
    const int blocks = std::min(15, static_cast<int>(36 / speed));
    std::vector<int16_t> samples;
    for (int i = 0; i < blocks; ++i) {
        auto block = dec.getAudioFrame(stereo_s16(i * 100, (i + 1) * 100));
        if (!block) continue;  // the tempo filter may still be filling its window
        // The record carries the source time the range was mapped to.
        EXPECT_EQ(block->pts, int64_t(i) * 100000 * static_cast<int64_t>(speed * 100) / 100);
        const auto* s = reinterpret_cast<const int16_t*>(block->data[0]);
        samples.insert(samples.end(), s, s + block->nb_samples * 2);
    }
    const double source_s = blocks * 0.1 * speed;
    const double expected = source_s / speed * AsyncMedia::kRate;  // the source range played at the speed
    const double got = samples.size() / 2.0;
    EXPECT_GT(got, expected * 0.85) << "speed " << speed;
    EXPECT_LT(got, expected * 1.05) << "speed " << speed;
    // A tempo change, not a resampling: the tone stays at its pitch.
    EXPECT_NEAR(tone_hz(samples, AsyncMedia::kRate), AsyncMedia::kToneHz, AsyncMedia::kToneHz * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedAudio, ::testing::Values(2.0, 0.5, 1.5, 3.0));

TEST(SpeedDecoderAudio, BackToSpeedOneClosesTheTempoFilterAndCountsExactly) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* audio = fdtest::first_stream(AsyncMedia::instance().tone(), ff::kStreamAudio);
    ASSERT_NE(audio, nullptr);
    ff::FFDecoder2 dec;
    ASSERT_TRUE(dec.open(audio));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dec.setSpeed(2.0));
    ASSERT_TRUE(dec.setSpeed(1.0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("open filter: atempo=2.000000\n"), std::string::npos);
    EXPECT_NE(err.find("close filter: \n"), std::string::npos);
    for (int i = 0; i < 5; ++i) {
        auto block = dec.getAudioFrame(stereo_s16(i * 20, (i + 1) * 20));
        ASSERT_TRUE(block);
        EXPECT_EQ(block->nb_samples, 882);
    }
}

// A filter set on and taken off in the middle of a run: the ranges stay contiguous, and each one still
// holds its own samples, before, during and after.
TEST(SpeedDecoderAudio, FiltersChangedMidRunKeepEachRangeItsLength) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* audio = fdtest::first_stream(AsyncMedia::instance().tone(), ff::kStreamAudio);
    ASSERT_NE(audio, nullptr);
    ff::FFDecoder2 dec;
    ASSERT_TRUE(dec.open(audio));
    testing::internal::CaptureStderr();
    const struct {
        const char* filters;  // set before the phase's ranges; null keeps the current ones
        bool exact;           // the unfiltered road delivers exactly 882 samples per 20 ms range
    } phases[] = {{nullptr, true}, {"volume=0.5", false}, {"", true}};
    int range = 0;
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.filters ? phase.filters : "(unfiltered)");
        if (phase.filters != nullptr) {
            ASSERT_TRUE(dec.setFilters(phase.filters));
        }
        for (int i = 0; i < 5; ++i, ++range) {
            auto block = dec.getAudioFrame(stereo_s16(range * 20, (range + 1) * 20));
            ASSERT_TRUE(block) << "range " << range;
            if (phase.exact)
                EXPECT_EQ(block->nb_samples, 882) << "range " << range;
            else
                EXPECT_NEAR(block->nb_samples, 882, 64) << "range " << range;
        }
    }
    testing::internal::GetCapturedStderr();
}

// A speed decoder answering asynchronously goes away while its background thread works.
TEST(SpeedDecoderAsync, DestroyedWithRequestsInFlight) {
    ASYNC_REQUIRE_MEDIA();
    const ff::StreamCtx* video = fdtest::first_stream(AsyncMedia::instance().clip(), ff::kStreamVideo);
    ASSERT_NE(video, nullptr);
    std::atomic<int> answers{0};
    for (int round = 0; round < 5; ++round) {
        ff::FFDecoder2 dec;
        ASSERT_TRUE(dec.open(video));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(dec.setSpeed(1.5));
        testing::internal::GetCapturedStderr();
        for (int k = 0; k < 4; ++k) {
            ff::RequireVideoFrame req;
            req.pts = ff::Rational{k * 10 + round, 30};
            req.fmt = ff::kPixelRgba;
            dec.getVideoFrameAsync(req, [&answers](std::shared_ptr<ff::VFrameCtx>) { ++answers; });
        }
    }
    // Each decoder ran at most its first and its last request.
    EXPECT_LE(answers.load(), 10);
}

}  // namespace
