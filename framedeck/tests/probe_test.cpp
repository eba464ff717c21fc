// Probing fixture media into movie and stream records, checked against ffprobe run on the same files.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "ffdec_probe.h"
#include "ffdecoder.h"
#include "locale_helper.h"
#include "media_fixture.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace ff {
namespace {

using fdtest::ffprobe;
using fdtest::media;
using fdtest::sections_named;

// Which rule of the duration ladder a fixture takes.
enum class DurationRule {
    kContainer,   // ffprobe's container duration
    kDecodedEnd,  // estimated from the bit rate: the last decoded frame's timestamp
    kStill,       // a single picture without audio and without container duration: 40 ms
};

// One row of the table below: a fixture file and the duration rule its record is checked against.
struct ProbeCase {
    const char* file;
    DurationRule rule;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the file name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.file;
}

// What the probe must list: video and audio streams with a decoder, SubRip subtitles; in file order.
struct ExpectedStream {
    int index;
    StreamType type;
    fdtest::Fields fields;
};

// Builds the list the probe has to match. The place in the returned vector is the position in
// MovieCtx::streams, while index keeps the number the stream has in the file, so the two drift
// apart once a stream is skipped: a file with an ASS stream 0, video 1 and audio 2 gives positions
// 0 and 1 with indexes 1 and 2.
std::vector<ExpectedStream> expected_streams(const std::string& path) {
    std::vector<ExpectedStream> out;
    for (auto& s : sections_named(ffprobe(path, "stream=index,codec_type,codec_name,width,height,time_base"),
                                  "stream")) {
        const std::string& type = s["codec_type"];
        const int index = std::stoi(s["index"]);
        if (type == "video") out.push_back({index, kStreamVideo, s});
        if (type == "audio") out.push_back({index, kStreamAudio, s});
        // Subtitles of other codecs fall through all three tests and get no entry, so later
        // streams move up one position.
        if (type == "subtitle" && s["codec_name"] == "subrip") out.push_back({index, kStreamSubtitle, s});
    }
    return out;
}

// Expects "num/den", for example "1/48000" gives {1, 48000}. std::stoi throws on text without a
// leading number, which GoogleTest reports as a failure of the running test.
AVRational parse_time_base(const std::string& text) {
    const size_t slash = text.find('/');
    return AVRational{std::stoi(text.substr(0, slash)), std::stoi(text.substr(slash + 1))};
}

// The last decoded frame's best-effort timestamp of the first stream, in microseconds, by ffprobe.
int64_t last_frame_us(const std::string& path) {
    const auto streams = sections_named(ffprobe(path, "stream=time_base", "-select_streams 0"), "stream");
    const auto frames = sections_named(
        ffprobe(path, "frame=best_effort_timestamp", "-select_streams 0 -show_frames"), "frame");
    // Leaves before back() and front(), which are undefined on an empty vector.
    if (streams.empty() || frames.empty()) return -1;
    auto f = frames.back();
    auto s = streams.front();
    // Converts ticks to microseconds with rounding to the nearest: 96000 ticks of 1/48000 become
    // 2000000.
    return av_rescale_q(std::stoll(f["best_effort_timestamp"]), parse_time_base(s["time_base"]),
                        {1, 1000000});
}

class ProbeFixtures : public ::testing::TestWithParam<ProbeCase> {};

// Probes a fixture and walks the record next to ffprobe's list. The checks whose failure would
// make later code read a null pointer or run past an array are ASSERTs and end the test; the
// others are EXPECTs, so one run shows several mismatches.
TEST_P(ProbeFixtures, MatchesFfprobe) {
    FD_REQUIRE_MEDIA();
    const ProbeCase& c = GetParam();
    const std::string path = media(c.file);
    MovieCtx* m = FFDecoder::probe(path.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->path, path);

    // Stream list: positions, indexes, kinds, and the kind lists pointing at positions.
    const std::vector<ExpectedStream> want = expected_streams(path);
    // Must hold before the loop, which indexes want with positions taken from the record.
    ASSERT_EQ(m->nb_streams, static_cast<int>(want.size()));
    // Running counts per kind. Each stream has to be the next entry of its kind's list, and the
    // comparison after the loop with nb_video, nb_audio and nb_subtitle catches lists that are
    // longer than the streams found.
    int nv = 0, na = 0, ns = 0;
    for (int i = 0; i < m->nb_streams; ++i) {
        const StreamCtx* s = m->streams[i];
        SCOPED_TRACE("position " + std::to_string(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->movie, m);
        EXPECT_EQ(s->index, want[i].index);
        EXPECT_EQ(s->type, want[i].type);
        // A copy, because want is const and the lookups below use operator[].
        auto fields = want[i].fields;
        const AVRational tb = parse_time_base(fields["time_base"]);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(s->time_base, (Rational{tb.num, tb.den}));
        if (s->type == kStreamVideo) {
            // A single picture keeps the duration as FFmpeg reports it (maybe none).
            if (!s->still_image) {
                EXPECT_GE(s->duration, 0);
            }
            EXPECT_EQ(s->width, std::stoi(fields["width"]));
            EXPECT_EQ(s->height, std::stoi(fields["height"]));
            EXPECT_GE(s->pix_fmt, 0);
            // Checked before the read so that a short list ends the test instead of being read
            // past its end.
            ASSERT_LT(nv, m->nb_video);
            EXPECT_EQ(m->video_index[nv++], i);
        } else if (s->type == kStreamAudio) {
            EXPECT_GE(s->duration, 0);
            EXPECT_GT(s->channels, 0);
            EXPECT_GT(s->sample_rate, 0);
            EXPECT_NE(s->channel_layout, 0u);
            ASSERT_LT(na, m->nb_audio);
            EXPECT_EQ(m->audio_index[na++], i);
        } else {
            ASSERT_LT(ns, m->nb_subtitle);
            EXPECT_EQ(m->subtitle_index[ns++], i);
        }
    }
    EXPECT_EQ(nv, m->nb_video);
    EXPECT_EQ(na, m->nb_audio);
    EXPECT_EQ(ns, m->nb_subtitle);

    // Duration.
    const auto format = sections_named(ffprobe(path, "format=duration,start_time"), "format");
    ASSERT_EQ(format.size(), 1u);
    auto f = format[0];
    switch (c.rule) {
        case DurationRule::kContainer:
            // One microsecond of slack absorbs the rounding between ffprobe's decimal seconds and
            // the record's integer value.
            EXPECT_NEAR(m->duration, fdtest::seconds_to_us(f["duration"]), 1);
            break;
        case DurationRule::kDecodedEnd:
            EXPECT_NEAR(m->duration, last_frame_us(path), 1);
            break;
        case DurationRule::kStill:
            // Shows that the fixture really has no container duration, so the 40000 below can't
            // have come from there.
            EXPECT_EQ(f["duration"], "N/A");
            EXPECT_EQ(m->duration, 40000);
            ASSERT_EQ(m->nb_video, 1);
            EXPECT_TRUE(m->streams[m->video_index[0]]->still_image);
            break;
    }
    const int64_t start = fdtest::seconds_to_us(f["start_time"]);
    // A negative conversion result stands for a missing start time, and the record must then hold
    // FFmpeg's marker for an unset timestamp.
    if (start < 0) {
        EXPECT_EQ(m->start_time, AV_NOPTS_VALUE);
    } else {
        EXPECT_NEAR(m->start_time, start, 1);
    }
}

// The rules are spread over the table on purpose of coverage: photo.jpg is a picture with a
// container duration and takes kContainer, while alpha.png has none and takes kStill.
INSTANTIATE_TEST_SUITE_P(Fixtures, ProbeFixtures,
                         ::testing::Values(ProbeCase{"h264_1080p.mp4", DurationRule::kContainer},
                                           ProbeCase{"h264_720p.mp4", DurationRule::kContainer},
                                           ProbeCase{"clip.mov", DurationRule::kContainer},
                                           ProbeCase{"rotated90.mp4", DurationRule::kContainer},
                                           ProbeCase{"unlisted_first.mkv", DurationRule::kContainer},
                                           ProbeCase{"subrip.mkv", DurationRule::kContainer},
                                           ProbeCase{"no_xing.mp3", DurationRule::kDecodedEnd},
                                           ProbeCase{"tone.aac", DurationRule::kDecodedEnd},
                                           ProbeCase{"tone.wav", DurationRule::kContainer},
                                           ProbeCase{"animated.gif", DurationRule::kContainer},
                                           ProbeCase{"photo.jpg", DurationRule::kContainer},
                                           ProbeCase{"alpha.png", DurationRule::kStill}),
                         [](const ::testing::TestParamInfo<ProbeCase>& i) {
                             // Test names may hold only letters, digits and underscores, so
                             // "clip.mov" becomes "clip_mov". Two fixtures must not map to the
                             // same name, because GoogleTest refuses duplicates.
                             std::string n = i.param.file;
                             for (char& ch : n) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values other than EOF, which a plain char can hold.
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

TEST(Probe, UnlistedFirstStreamAndTrailingAttachment) {
    FD_REQUIRE_MEDIA();
    MovieCtx* m = FFDecoder::probe(media("unlisted_first.mkv").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    // Stream 0 (ASS) and the attachment get no record: video and audio take positions 0 and 1.
    ASSERT_EQ(m->nb_streams, 2);
    EXPECT_EQ(m->streams[0]->index, 1);
    EXPECT_EQ(m->streams[0]->type, kStreamVideo);
    EXPECT_EQ(m->streams[1]->index, 2);
    EXPECT_EQ(m->streams[1]->type, kStreamAudio);
    EXPECT_EQ(m->nb_subtitle, 0);
    // The kind lists hold positions in streams, not file indexes: the video stream has index 1 in
    // the file but is entry 0 here.
    EXPECT_EQ(m->video_index[0], 0);
    EXPECT_EQ(m->audio_index[0], 1);
}

// Compares the cues collected during the probe with the packets ffprobe lists for the first
// subtitle stream, one cue per packet and in the same order.
TEST(Probe, SubRipCuesOnePerPacket) {
    FD_REQUIRE_MEDIA();
    const std::string path = media("subrip.mkv");
    MovieCtx* m = FFDecoder::probe(path.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nb_subtitle, 1);
    const StreamCtx* s = m->streams[m->subtitle_index[0]];
    const auto packets =
        sections_named(ffprobe(path, "packet=pts_time", "-select_streams s:0 -show_packets"), "packet");
    // Equal sizes let the loop use one index for both lists, and the next check makes the read of
    // subtitles[0] at the end valid.
    ASSERT_EQ(s->subtitles.size(), packets.size());
    ASSERT_FALSE(packets.empty());
    for (size_t i = 0; i < packets.size(); ++i) {
        auto p = packets[i];
        // The probe records a cue as a point in time: its end equals its start.
        EXPECT_EQ(s->subtitles[i].start, s->subtitles[i].end);
        EXPECT_NEAR(s->subtitles[i].start, fdtest::seconds_to_us(p["pts_time"]), 1);
    }
    EXPECT_EQ(s->subtitles[0].text, "hello");
}

TEST(Probe, StillPictureWithoutContainerDuration) {
    FD_REQUIRE_MEDIA();
    MovieCtx* m = FFDecoder::probe(media("alpha.png").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->duration, 40000);
    EXPECT_EQ(m->nb_video, 1);
    EXPECT_EQ(m->nb_audio, 0);
    const StreamCtx* v = m->streams[m->video_index[0]];
    EXPECT_TRUE(v->still_image);
    EXPECT_EQ(v->width, 64);
    EXPECT_EQ(v->height, 48);
}

// Rotation: the "rotate" tag first, the display matrix second, normalised into [0, 360).
double normalised(double theta) {
    // Subtracts whole turns. For -90, floor(-0.25 + 0.0025) is -1 and the result is 270; for 450,
    // floor(1.2525) is 1 and the result is 90. The 0.0025 of a turn is 0.9 degrees, so an angle
    // that close below a full turn counts as the next one: 359.5 gives -0.5.
    return theta - 360 * std::floor(theta / 360 + 0.0025);
}

TEST(Probe, RotationFromDisplayMatrixMatchesFfprobe) {
    FD_REQUIRE_MEDIA();
    const std::string path = media("rotated90.mp4");
    const auto streams = sections_named(
        ffprobe(path, "stream=index:stream_side_data=rotation", "-select_streams v:0"), "stream");
    ASSERT_EQ(streams.size(), 1u);
    auto s = streams[0];
    // Without this the lookup below would have no angle to parse, and the test would say nothing
    // about the matrix.
    ASSERT_TRUE(s.count("rotation")) << "the fixture carries a display matrix";
    MovieCtx* m = FFDecoder::probe(path.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nb_video, 1);
    // The matrix's counter-clockwise angle, negated.
    EXPECT_DOUBLE_EQ(m->streams[m->video_index[0]]->rotation, normalised(-std::stod(s["rotation"])));
    // The counterpart: a clip expected to come out at exactly 0.
    MovieCtx* plain = FFDecoder::probe(media("clip.mov").c_str(), nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->streams[plain->video_index[0]]->rotation, 0);
}

TEST(Probe, RotationFromTag) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    // The tag is wrapped into one turn, so -90 gives 270 and 450 gives 90. Text with trailing
    // characters doesn't count as a number: "90abc" gives 0, not 90.
    struct {
        const char* tag;
        double want;
    } cases[] = {{"-90", 270}, {"90", 90}, {"450", 90}, {"90abc", 0}, {"0", 0}};
    // Gives each case its own file name. The probe caches by path, so a reused name would return
    // the record of the first case.
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string out = tmp.file("tag" + std::to_string(n++) + ".mkv");
        // Matroska keeps the tag as written; the upper-case key passes the command line untouched.
        ASSERT_TRUE(fdtest::ffmpeg("-i " + fdtest::shell_quote(media("clip.mov")) +
                                   " -map 0:v -c copy -metadata:s:v ROTATE=" + c.tag + " " +
                                   fdtest::shell_quote(out)));
        MovieCtx* m = FFDecoder::probe(out.c_str(), nullptr);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->nb_video, 1);
        EXPECT_DOUBLE_EQ(m->streams[m->video_index[0]]->rotation, c.want);
    }
}

// Under a comma-decimal locale, strtod stops at the point of "90.5" and yields 90. The tag has to
// come out as 90.5 regardless of LC_NUMERIC.
TEST(Probe, RotationTagIsReadIndependentOfTheLocale) {
    FD_REQUIRE_MEDIA();
    if (!build_test_locale("de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"))
        GTEST_SKIP() << "localedef cannot build de_DE here";
    fdtest::TempDir tmp;
    const std::string out = tmp.file("decimal.mkv");
    ASSERT_TRUE(fdtest::ffmpeg("-i " + fdtest::shell_quote(media("clip.mov")) +
                               " -map 0:v -c copy -metadata:s:v ROTATE=90.5 " + fdtest::shell_quote(out)));
    // Copied into a string because the buffer setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A host process may run with a comma decimal point (Qt takes LC_NUMERIC from the environment).
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1"), nullptr);
    MovieCtx* m = FFDecoder::probe(out.c_str(), nullptr);
    // Restored before the checks: a failing ASSERT returns from the test at once and would leave
    // the comma locale set for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nb_video, 1);
    EXPECT_DOUBLE_EQ(m->streams[m->video_index[0]]->rotation, 90.5);
}

// Covers damaged, empty, non-media and absent files. Each failed probe must return null and log
// exactly one error with the path in it.
TEST(Probe, BadInputGivesNullAndOneLine) {
    FD_REQUIRE_MEDIA();
    for (const char* name : {"truncated.mp4", "empty.mp4", "text.mp4", "no_such_file.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = media(name);
        for (int round = 0; round < 2; ++round) {  // not cached: the second call tries again
            // A fresh capture per round, so that the count of one applies to a single probe and
            // the second round proves the failure was reported anew.
            fdtest::LogCapture log;
            EXPECT_EQ(FFDecoder::probe(path.c_str(), nullptr), nullptr);
            const auto errors = log.errors();
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].tag, "zx");
            EXPECT_EQ(errors[0].message, "\"can't open input file: " + path + "\"\n");
        }
    }
    fdtest::LogCapture log;
    // A null path is accepted as bad input too: null comes back with one error logged.
    EXPECT_EQ(FFDecoder::probe(nullptr, nullptr), nullptr);
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST(Probe, CacheAnswersWithoutTouchingTheFile) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    // A private copy, since the test deletes the file and needs a path that has not been probed
    // before.
    const std::string path = tmp.file("cached.mp4");
    std::filesystem::copy_file(media("clip.mov"), path);
    MovieCtx* first = FFDecoder::probe(path.c_str(), nullptr);
    ASSERT_NE(first, nullptr);
    const int64_t duration = first->duration;
    std::filesystem::remove(path);  // a second open would fail now

    fdtest::LogCapture log;
    MovieCtx* second = FFDecoder::probe(path.c_str(), nullptr);
    // The same pointer, not an equal record: callers probing one path share one MovieCtx.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->duration, duration);
    EXPECT_EQ(log.count("\"mvCtx from cache: " + path + "\"\n"), 1);
    EXPECT_TRUE(log.errors().empty());
    // The path is the key exactly as given: another spelling probes again (and fails here).
    EXPECT_EQ(FFDecoder::probe((tmp.file(".") + "/cached.mp4").c_str(), nullptr), nullptr);
}

TEST(Probe, TwoThreadsProbeOnePathAtOnce) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    const std::string path = tmp.file("race.mp4");
    // Copied to a new path because other tests may already have put the fixture's record in the
    // cache, and then neither thread would have to open the file.
    std::filesystem::copy_file(media("h264_720p.mp4"), path);
    MovieCtx* got[2] = {nullptr, nullptr};
    std::atomic<int> ready{0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // Captures i by value since the loop goes on changing it; each thread writes its own slot
        // of got, so the results need no lock.
        threads[i] = std::thread([&, i] {
            ready.fetch_add(1);
            // Holds both threads until the other has started, which makes their probes overlap as
            // far as possible.
            while (ready.load() < 2)
                std::this_thread::yield();
            got[i] = FFDecoder::probe(path.c_str(), nullptr);
        });
    }
    for (auto& t : threads)
        t.join();
    ASSERT_NE(got[0], nullptr);
    ASSERT_NE(got[1], nullptr);
    // Whichever thread finishes first, both must receive a completely filled record.
    for (MovieCtx* m : got) {
        EXPECT_EQ(m->duration, 3000000);
        EXPECT_EQ(m->nb_streams, 2);
        EXPECT_EQ(m->streams[m->video_index[0]]->width, 1280);
    }
    MovieCtx* later = FFDecoder::probe(path.c_str(), nullptr);
    // The two calls may return different records; what counts is that a later call gets one of
    // them from the cache.
    EXPECT_TRUE(later == got[0] || later == got[1]);
}

TEST(Probe, CancelStopsDecodingToTheEnd) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    // Two copies of one fixture: with a single path the cancelled probe would be answered from the
    // cache with the full duration.
    const std::string full_path = tmp.file("full.aac");
    const std::string cut_path = tmp.file("cut.aac");
    std::filesystem::copy_file(media("tone.aac"), full_path);
    std::filesystem::copy_file(media("tone.aac"), cut_path);
    MovieCtx* full = FFDecoder::probe(full_path.c_str(), nullptr);
    // Set before the probe starts, so the outcome doesn't depend on timing.
    std::atomic<bool> cancel{true};
    MovieCtx* cut = FFDecoder::probe(cut_path.c_str(), &cancel);
    ASSERT_NE(full, nullptr);
    // Cancelling shortens the measured duration but still yields a record, not null.
    ASSERT_NE(cut, nullptr);
    EXPECT_GT(full->duration, 1900000);
    // Cancelled at the first frame: the duration of what was read, never negative.
    EXPECT_GE(cut->duration, 0);
    EXPECT_LT(cut->duration, 100000);
}

// A bare H.264 stream has no container to supply timestamps, so the duration has to come from the
// number of frames and the frame rate.
TEST(Probe, RawStreamWithoutTimestampsCountsFrames) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    const std::string path = tmp.file("raw.h264");
    // Two seconds at 25 frames per second make 50 frames, and -bf 2 allows B-frames, so decoding
    // order can differ from display order.
    ASSERT_TRUE(
        fdtest::ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -bf 2 -f h264 " +
                       fdtest::shell_quote(path)));
    MovieCtx* m = FFDecoder::probe(path.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nb_video, 1);
    const StreamCtx* v = m->streams[m->video_index[0]];
    EXPECT_FALSE(v->still_image);
    EXPECT_EQ(v->frame_rate, (Rational{25, 1}));
    // 50 frames: the last one starts 49 frame times after the first.
    EXPECT_NEAR(m->duration, 49 * 40000, 1);
}

}  // namespace
}  // namespace ff
