// The decoder's audio ranges against the ffmpeg command line's decode: consecutive 20 ms ranges gapless and
// sample-exact for 44.1 kHz sources, exact in length and close in content for other rates, leading silence
// for late audio, runs broken by jumps and seek-only requests.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "decoder_reference.h"
#include "ffdecoder.h"
#include "media_fixture.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

ff::Rational ms(int64_t v) {
    return ff::Rational{v, 1000};
}

ff::RequireAudioFrame s16_request(ff::Rational start, ff::Rational end) {
    ff::RequireAudioFrame req;
    req.range = ff::Range{start, end};
    req.fmt = ff::kSampleS16;
    req.sample_rate = 44100;
    req.channels = 2;
    return req;
}

// Appends the answer's interleaved samples; the answer's sample count, 0 for none.
int append(const std::shared_ptr<ff::AFrameCtx>& a, std::vector<int16_t>& out) {
    if (!a) return 0;
    EXPECT_EQ(a->format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->sample_rate, 44100);
    EXPECT_FALSE(a->planar);
    EXPECT_EQ(a->linesize[0], a->nb_samples * 4);
    const auto* p = reinterpret_cast<const int16_t*>(a->data[0]);
    out.insert(out.end(), p, p + static_cast<ptrdiff_t>(a->nb_samples) * 2);
    return a->nb_samples;
}

// Reads [from_ms, to_ms) in 20 ms ranges; every full range must hold exactly 882 frames.
std::vector<int16_t> read_run(ff::FFDecoder& dec, int64_t from_ms, int64_t to_ms) {
    std::vector<int16_t> out;
    for (int64_t t = from_ms; t < to_ms; t += 20) {
        auto a = dec.getAudioFrame(s16_request(ms(t), ms(t + 20)));
        if (!a) break;
        EXPECT_EQ(a->pts, t * 1000);
        const int n = append(a, out);
        if (n != 882) {
            EXPECT_GT(n, 0);
            break;  // the end of the audio
        }
    }
    return out;
}

size_t first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offset) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (offset + i >= b.size() || a[i] != b[offset + i]) return i;
    }
    return a.size();
}

class DecoderAudioExact : public ::testing::TestWithParam<const char*> {};

TEST_P(DecoderAudioExact, ConsecutiveRangesAreGaplessAndSampleExact) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media(GetParam());
    const std::vector<int16_t> ref = fdtest::reference_s16(path, 44100);
    ASSERT_GT(ref.size(), 44100u * 2);
    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamAudio);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->sample_rate, 44100);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));

    // The whole stream, to its end: exactly the reference.
    const std::vector<int16_t> all = read_run(dec, 0, 10000);
    EXPECT_EQ(all.size(), ref.size());
    EXPECT_EQ(first_difference(all, ref, 0), all.size());

    // A jump back breaks the run and seeks; the new run is exact from its own start.
    const std::vector<int16_t> from_1s = read_run(dec, 1000, 1400);
    EXPECT_EQ(from_1s.size(), 882u * 2 * 20);
    EXPECT_EQ(first_difference(from_1s, ref, 44100 * 2), from_1s.size());
    // A jump forward too.
    const std::vector<int16_t> from_260 = read_run(dec, 260, 500);
    EXPECT_EQ(first_difference(from_260, ref, 11466 * 2), from_260.size());

    // Ranges that do not fall on whole samples keep the run exact (no rounding drift).
    std::vector<int16_t> odd;
    ff::Rational t = ff::Rational{1, 3};
    for (int i = 0; i < 30; ++i) {
        const ff::Rational next = t + ff::Rational{1, 97};
        append(dec.getAudioFrame(s16_request(t, next)), odd);
        t = next;
    }
    const int64_t start = 14700;  // 1/3 s at 44.1 kHz
    const int64_t end = static_cast<int64_t>(std::floor((1.0 / 3 + 30.0 / 97) * 44100 + 0.5));
    EXPECT_EQ(static_cast<int64_t>(odd.size()), (end - start) * 2);
    EXPECT_EQ(first_difference(odd, ref, static_cast<size_t>(start) * 2), odd.size());
}

INSTANTIATE_TEST_SUITE_P(Sources44k, DecoderAudioExact, ::testing::Values("tone.wav", "no_xing.mp3"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& ch : n) {
                                 if (ch == '.') ch = '_';
                             }
                             return n;
                         });

class DecoderAudioResampled : public ::testing::TestWithParam<const char*> {};

TEST_P(DecoderAudioResampled, JoinedRangesHaveTheExactLengthAndMatchAResampledDecode) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media(GetParam());
    const std::vector<int16_t> ref = fdtest::reference_s16(path, 44100);
    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamAudio);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->sample_rate, 48000);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    std::vector<int16_t> got;
    for (int64_t t = 0; t < 1500; t += 20) {
        auto a = dec.getAudioFrame(s16_request(ms(t), ms(t + 20)));
        ASSERT_TRUE(a);
        EXPECT_EQ(append(a, got), 882) << t;
    }
    EXPECT_EQ(got.size(), 66150u * 2);
    EXPECT_GE(fdtest::snr_db(ref, got, 0, got.size()), 40.0);

    // A jump: the new run is as exact and as close.
    std::vector<int16_t> later;
    int64_t count = 0;
    for (int64_t t = 700; t < 1000; t += 20)
        count += append(dec.getAudioFrame(s16_request(ms(t), ms(t + 20))), later);
    EXPECT_EQ(count, 13230);
    std::vector<int16_t> ref_later(ref.begin() + 30870 * 2, ref.end());
    EXPECT_GE(fdtest::snr_db(ref_later, later, 64, later.size() - 64), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Sources48k, DecoderAudioResampled, ::testing::Values("h264_1080p.mp4", "tone.aac"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& ch : n) {
                                 if (ch == '.') ch = '_';
                             }
                             return n;
                         });

TEST(DecoderAudio, LateStartingAudioGetsLeadingSilence) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    const std::string path = tmp.file("late.mkv");
    // Audio (lossless PCM) that starts 1 s after the video.
    ASSERT_TRUE(
        fdtest::ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -itsoffset 1 -f lavfi -i "
                       "sine=frequency=440:sample_rate=44100:duration=2 -c:v libx264 -preset ultrafast "
                       "-c:a pcm_s16le -ac 2 " +
                       fdtest::shell_quote(path)));
    const std::string tone = fdtest::run(
        "ffmpeg -v error -nostdin -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -f s16le "
        "-");
    std::vector<int16_t> ref(tone.size() / 2);
    std::memcpy(ref.data(), tone.data(), ref.size() * 2);
    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamAudio);
    ASSERT_NE(s, nullptr);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    fdtest::LogCapture log;
    const std::vector<int16_t> got = read_run(dec, 500, 1500);
    EXPECT_EQ(log.count("first packet lost, fill silence"), 1);
    EXPECT_EQ(log.count("nb_silence=22050\""), 1) << "the count of silent samples owed, never negative";
    ASSERT_EQ(got.size(), 44100u * 2);
    for (size_t i = 0; i < 22050 * 2; ++i)
        ASSERT_EQ(got[i], 0) << i;
    const std::vector<int16_t> tail(got.begin() + 22050 * 2, got.end());
    EXPECT_EQ(first_difference(tail, ref, 0), tail.size());
}

// Opus in WebM or Matroska starts before zero: its first packet carries the pre-skip, which the decoder
// drops, so the file's start time is negative (about -7 ms) while the first decoded sample sits at 0. Request
// time 0 is that first sample: joined 20 ms ranges at the stream's own rate are the command line's whole
// decode sample for sample, nothing padded in front and no silence owed; a jump back to the start answers the
// same again.
struct PreSkipCase {
    const char* name;
    const char* make;  // ffmpeg arguments before the output file
};

void PrintTo(const PreSkipCase& c, std::ostream* os) {
    *os << c.name;
}

class DecoderAudioPreSkip : public ::testing::TestWithParam<PreSkipCase> {};

TEST_P(DecoderAudioPreSkip, SamplesBeforeZeroAreDroppedAndTheRestIsTheCommandLinesDecode) {
    fdtest::TempDir tmp;
    const std::string path = tmp.file(GetParam().name);
    ASSERT_TRUE(fdtest::ffmpeg(std::string(GetParam().make) + " " + fdtest::shell_quote(path)));
    const std::vector<int16_t> ref = fdtest::reference_s16(path, 48000);
    ASSERT_EQ(ref.size(), 144000u * 2);
    const auto format = fdtest::sections_named(fdtest::ffprobe(path, "format=start_time"), "format");
    ASSERT_EQ(format.size(), 1u);
    ASSERT_LT(fdtest::seconds_to_us(format[0].at("start_time")), 0) << "the fixture starts before zero";

    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamAudio);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->sample_rate, 48000);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    fdtest::LogCapture log;
    auto read_run_48k = [&dec](int64_t from_ms, int64_t to_ms) {
        std::vector<int16_t> out;
        for (int64_t t = from_ms; t < to_ms; t += 20) {
            ff::RequireAudioFrame req = s16_request(ms(t), ms(t + 20));
            req.sample_rate = 48000;
            auto a = dec.getAudioFrame(req);
            if (!a) break;
            EXPECT_EQ(a->pts, t * 1000);
            EXPECT_EQ(a->sample_rate, 48000);
            const auto* p = reinterpret_cast<const int16_t*>(a->data[0]);
            out.insert(out.end(), p, p + static_cast<ptrdiff_t>(a->nb_samples) * 2);
            if (a->nb_samples != 960) break;  // the end of the audio
        }
        return out;
    };
    const std::vector<int16_t> all = read_run_48k(0, 10000);
    EXPECT_EQ(all.size(), ref.size());
    EXPECT_EQ(first_difference(all, ref, 0), all.size());
    EXPECT_EQ(log.count("fill silence"), 0);

    const std::vector<int16_t> again = read_run_48k(0, 200);
    ASSERT_EQ(again.size(), 9600u * 2);
    EXPECT_EQ(first_difference(again, ref, 0), again.size());
    // The host's rate: as long as the ranges say, and close to the command line's own resampling.
    std::vector<int16_t> host_rate;
    for (int64_t t = 0; t < 1000; t += 20)
        EXPECT_EQ(append(dec.getAudioFrame(s16_request(ms(t), ms(t + 20))), host_rate), 882) << t;
    EXPECT_GE(fdtest::snr_db(fdtest::reference_s16(path, 44100), host_rate, 0, host_rate.size()), 40.0);
    EXPECT_EQ(log.count("fill silence"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Opus, DecoderAudioPreSkip,
    ::testing::Values(
        PreSkipCase{"pre_skip.webm",
                    "-f lavfi -i sine=frequency=523:sample_rate=48000:duration=3 -c:a libopus"},
        PreSkipCase{
            "pre_skip.mkv",
            "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -f lavfi -i "
            "sine=frequency=523:sample_rate=48000:duration=3 -c:v libx264 -preset ultrafast -c:a libopus"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n) {
            if (ch == '.') ch = '_';
        }
        return n;
    });

TEST(DecoderAudio, SeekOnlyRequestsDoNotCorruptTheNextRange) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media("tone.wav");
    const std::vector<int16_t> ref = fdtest::reference_s16(path, 44100);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(fdtest::first_stream(path, ff::kStreamAudio)));
    auto seek_only = [&](ff::Rational t) {
        ff::RequireAudioFrame req = s16_request(t, t);
        req.fmt = ff::kSampleSeekOnly;
        EXPECT_FALSE(dec.getAudioFrame(req));
    };
    // Within a run: a seek-only request at the run's end changes nothing.
    std::vector<int16_t> got = read_run(dec, 0, 100);
    seek_only(ms(100));
    const std::vector<int16_t> rest = read_run(dec, 100, 200);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got.size(), 8820u * 2);
    EXPECT_EQ(first_difference(got, ref, 0), got.size());
    // A seek-only request elsewhere, then ranges that continue the old run's end and ranges at the sought
    // time.
    seek_only(ms(1000));
    const std::vector<int16_t> cont = read_run(dec, 200, 260);
    EXPECT_EQ(first_difference(cont, ref, 8820 * 2), cont.size());
    seek_only(ms(1000));
    const std::vector<int16_t> at = read_run(dec, 1000, 1100);
    EXPECT_EQ(at.size(), 4410u * 2);
    EXPECT_EQ(first_difference(at, ref, 44100 * 2), at.size());
}

TEST(DecoderAudio, FramesThatChangeChannelsAreSkippedNeverOverRead) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    // ADTS: one second of mono, then one second of stereo; the stream record says mono.
    const std::string mono = tmp.file("m.aac");
    const std::string stereo = tmp.file("s.aac");
    const std::string path = tmp.file("mono_then_stereo.aac");
    ASSERT_TRUE(
        fdtest::ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 1 -c:a aac -f adts " +
                       fdtest::shell_quote(mono)));
    ASSERT_TRUE(
        fdtest::ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a aac -f adts " +
                       fdtest::shell_quote(stereo)));
    fdtest::run("cat " + fdtest::shell_quote(mono) + " " + fdtest::shell_quote(stereo) + " > " +
                fdtest::shell_quote(path));
    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamAudio);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->channels, 1);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    fdtest::LogCapture log;
    const std::vector<int16_t> got = read_run(dec, 0, 2000);
    // The mono second arrives (upmixed to stereo); the stereo frames are skipped, each with one line.
    EXPECT_GE(got.size(), 44100u * 2 - 2048 * 2);
    EXPECT_LE(got.size(), 44100u * 2 + 2048 * 2);
    EXPECT_GE(log.count("audio frame skipped"), 40);
    EXPECT_EQ(log.count("audio frame skipped"), static_cast<int>(log.errors().size()));
}

TEST(DecoderAudio, EndOfStreamBadRequestsAndReopen) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media("tone.wav");
    const std::vector<int16_t> ref = fdtest::reference_s16(path, 44100);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(fdtest::first_stream(path, ff::kStreamAudio)));
    // Past the end: fewer samples than asked, then nothing.
    std::vector<int16_t> tail;
    EXPECT_EQ(append(dec.getAudioFrame(s16_request(ms(1990), ms(2010))), tail), 441);
    EXPECT_EQ(first_difference(tail, ref, (88200 - 441) * 2), tail.size());
    EXPECT_FALSE(dec.getAudioFrame(s16_request(ms(2010), ms(2030))));
    EXPECT_FALSE(dec.getAudioFrame(s16_request(ms(3000), ms(3020))));

    for (int fmt : {0, 5, 999}) {
        fdtest::LogCapture log;
        ff::RequireAudioFrame req = s16_request(ms(0), ms(20));
        req.fmt = static_cast<ff::SampleFormat>(fmt);
        EXPECT_FALSE(dec.getAudioFrame(req));
        EXPECT_EQ(log.errors().size(), 1u) << fmt;
    }
    {
        fdtest::LogCapture log;
        ff::RequireAudioFrame req = s16_request(ms(0), ms(20));
        req.channels = 0;
        EXPECT_FALSE(dec.getAudioFrame(req));
        EXPECT_EQ(log.errors().size(), 1u);
    }

    // Other output formats carry the same samples.
    auto f = dec.getAudioFrame([] {
        ff::RequireAudioFrame r = s16_request(ms(500), ms(520));
        r.fmt = ff::kSampleFlt;
        return r;
    }());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->format, AV_SAMPLE_FMT_FLT);
    ASSERT_EQ(f->nb_samples, 882);
    const auto* fl = reinterpret_cast<const float*>(f->data[0]);
    for (int i = 0; i < 882 * 2; ++i)
        EXPECT_NEAR(fl[i] * 32768.0f, ref[22050 * 2 + i], 1.0f);

    // After close and reopen the first request starts a new run at its own time.
    dec.close();
    ASSERT_TRUE(dec.reopen());
    const std::vector<int16_t> again = read_run(dec, 520, 600);
    EXPECT_EQ(first_difference(again, ref, 22932 * 2), again.size());
}

}  // namespace
