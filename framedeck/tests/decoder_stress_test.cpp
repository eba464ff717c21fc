// Several decoders of one file on several threads, sharing the stream's worker pool: every answer still
// follows the frame rule, audio runs stay exact, and opening and closing while others decode is safe.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decoder_reference.h"
#include "ffdecoder.h"
#include "media_fixture.h"
#include "movie_info.h"

namespace {

// Runs four video threads, two audio threads and a thumbnail thread at once, and checks picture
// times and audio samples against references that the ffmpeg tools made before the threads start.
// After that the references are only read, and the results the threads share are two atomic
// counters. Workers count failures instead of asserting, and the main thread compares both
// counters after joining. A worker that gives up early also leaves the answer count short.
TEST(DecoderStress, DecodersOfOneFileOnSeveralThreads) {
    FD_REQUIRE_MEDIA();
    const std::string video_path = fdtest::media("clip.mov");
    const std::string audio_path = fdtest::media("tone.wav");
    const fdtest::VideoFrames v = fdtest::probe_video_frames(video_path);
    ASSERT_TRUE(v.ok());
    const std::vector<int16_t> ref = fdtest::reference_s16(audio_path, 44100);
    ASSERT_FALSE(ref.empty());

    constexpr int kVideoThreads = 4;
    constexpr int kAudioThreads = 2;
    std::atomic<int> failures{0};
    std::atomic<int> answers{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kVideoThreads; ++i) {
        threads.emplace_back([&, i] {
            // Each thread probes for itself (the cache answers) and keeps reopening its decoder.
            std::mt19937 rng(static_cast<unsigned>(i) * 7919u + 1);
            for (int round = 0; round < 3; ++round) {
                // The decoder lives for one round, so closing and reopening can fall in the middle
                // of other threads' requests.
                ff::FFDecoder dec;
                if (!dec.open(fdtest::first_stream(video_path, ff::kStreamVideo))) {
                    ++failures;
                    return;
                }
                size_t k = rng() % v.ts.size();
                for (int n = 0; n < 12; ++n) {
                    // Mostly forward steps, sometimes a jump anywhere.
                    k = (rng() % 4 == 0) ? rng() % v.ts.size() : std::min(k + 1, v.ts.size() - 1);
                    const ff::Rational t = v.time_of(k) + ff::Rational{1, 1000};
                    const ff::PixelFormat fmt = (n % 3 == 0) ? ff::kPixelRgba : ff::kPixelNv12;
                    auto pic = dec.getVideoFrame({t, fmt, 1 + n % 2, nullptr});
                    // The expected frame is worked out from t, not k, because t lies 1 ms past
                    // frame k. In a 1/600 time base that is 0.6 of a tick, which rounds up to one
                    // tick and still picks k while frames are further apart than that.
                    if (!pic || pic->pts != v.us_of(v.expected_index(t))) ++failures;
                    ++answers;
                }
            }
        });
    }
    for (int i = 0; i < kAudioThreads; ++i) {
        threads.emplace_back([&, i] {
            ff::FFDecoder dec;
            if (!dec.open(fdtest::first_stream(audio_path, ff::kStreamAudio))) {
                ++failures;
                return;
            }
            // The two runs cover 200 to 800 ms and 500 to 1100 ms, so they overlap by 300 ms.
            const int64_t from = 200 + 300 * i;
            std::vector<int16_t> got;
            for (int64_t t = from; t < from + 600; t += 20) {
                ff::RequireAudioFrame req;
                req.range = ff::Range{ff::Rational{t, 1000}, ff::Rational{t + 20, 1000}};
                req.fmt = ff::kSampleS16;
                req.sample_rate = 44100;
                req.channels = 2;
                auto a = dec.getAudioFrame(req);
                // 20 ms at 44100 Hz is exactly 882 samples per channel, so consecutive ranges join
                // without rounding.
                if (!a || a->nb_samples != 882) {
                    ++failures;
                    return;
                }
                const auto* p = reinterpret_cast<const int16_t*>(a->data[0]);
                got.insert(got.end(), p, p + 882 * 2);
                ++answers;
            }
            // Multiplying before dividing keeps 44.1 samples per millisecond exact: 200 * 441 / 10
            // = 8820 per channel, index 17640 in the interleaved reference.
            const size_t offset = static_cast<size_t>(from) * 441 / 10 * 2;
            for (size_t s = 0; s < got.size(); ++s) {
                if (got[s] != ref[offset + s]) {
                    ++failures;
                    return;
                }
            }
        });
    }
    // Thumbnails of the same file meanwhile.
    threads.emplace_back([&] {
        for (int n = 0; n < 4; ++n) {
            ff::RequireMvImage req;
            req.ratio = 0.25 * n;
            req.max_width = 100;
            req.max_height = 80;
            req.fmt = ff::kPixelRgba;
            if (!ff::getMovieImage(video_path.c_str(), req, nullptr)) ++failures;
            ++answers;
        }
    });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // 144 pictures, 60 audio pieces and 4 thumbnails: 208 answers.
    EXPECT_EQ(answers.load(), kVideoThreads * 3 * 12 + kAudioThreads * 30 + 4);
}

}  // namespace
