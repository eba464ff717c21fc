// Files that start before 0: Matroska with pictures and Opus, whose first packet carries the encoder's
// pre-skip about 7 ms before the file's 0 (the file's start time). Request times count from the file's start:
// each picture, thumbnails included, is the one the command line's decode shows at that time on its own time
// line (the file's timestamps minus its start time), while the samples from time 0 on are the command line's
// decode sample for sample (the pre-skip is dropped, not padded).

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder_reference.h"
#include "ffdecoder.h"
#include "media_fixture.h"
#include "movie_info.h"

namespace {

struct NegativeStartCase {
    const char* name;
    // ffmpeg runs in order, each with the name of its output in the temporary folder (empty: the file
    // itself); "{name}" in the arguments stands for an earlier output.
    std::vector<std::pair<std::string, std::string>> steps;
};

void PrintTo(const NegativeStartCase& c, std::ostream* os) {
    *os << c.name;
}

std::string with_paths(std::string args, const fdtest::TempDir& dir) {
    for (size_t open = args.find('{'); open != std::string::npos; open = args.find('{')) {
        const size_t close = args.find('}', open);
        const std::string path = fdtest::shell_quote(dir.file(args.substr(open + 1, close - open - 1)));
        args.replace(open, close - open + 1, path);
    }
    return args;
}

// The pictures of the whole stream as the command line decodes them, with the file's start time.
struct Reference {
    std::vector<fdtest::CommandLineFrame> frames;
    int64_t start_us = 0;

    // The picture the command line shows at us (the first one before it begins).
    size_t shown_at(int64_t us) const {
        size_t k = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].us <= us) k = i;
        }
        return k;
    }
};

class NegativeStart : public ::testing::TestWithParam<NegativeStartCase> {
  protected:
    void SetUp() override {
        FD_REQUIRE_MEDIA();
        path_ = tmp_.file(GetParam().name);
        for (const auto& [args, output] : GetParam().steps) {
            const std::string out = output.empty() ? path_ : tmp_.file(output);
            ASSERT_TRUE(fdtest::ffmpeg(with_paths(args, tmp_) + " " + fdtest::shell_quote(out))) << args;
        }
        const auto format = fdtest::sections_named(fdtest::ffprobe(path_, "format=start_time"), "format");
        ASSERT_EQ(format.size(), 1u);
        ref_.start_us = fdtest::seconds_to_us(format[0].at("start_time"));
        ASSERT_LT(ref_.start_us, 0) << "the fixture starts before 0";
        ref_.frames = fdtest::command_line_frames(path_, "yuv420p");
        ASSERT_GE(ref_.frames.size(), 40u);
        ASSERT_GT(ref_.frames[0].us, 0) << "the first picture begins after the file's start";
    }

    fdtest::TempDir tmp_;
    std::string path_;
    Reference ref_;
};

ff::Rational us_time(int64_t us) {
    return ff::Rational{us, 1000000};
}

TEST_P(NegativeStart, EveryFrameBoundaryAndThumbnailShowsTheCommandLinesPicture) {
    const ff::StreamCtx* s = fdtest::first_stream(path_, ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    ff::FFDecoder dec;
    ASSERT_TRUE(dec.open(s));
    // The millisecond before each picture begins shows the one before it; its first millisecond shows it.
    std::vector<int64_t> times = {0};
    for (size_t k = 1; k < ref_.frames.size(); ++k) {
        times.push_back(ref_.frames[k].us - 1000);
        times.push_back(ref_.frames[k].us);
    }
    times.push_back(ref_.frames.back().us + 500000);  // past the end: the last picture
    std::ostringstream wrong;
    int misses = 0;
    for (const int64_t us : times) {
        const size_t k = ref_.shown_at(us);
        auto pic = dec.getVideoFrame({us_time(us), ff::kPixelYuv420p, 1, nullptr});
        ASSERT_TRUE(pic) << us;
        // The picture's own time stays on the file's time line.
        const bool right = fdtest::adler32(fdtest::packed(*pic)) == ref_.frames[k].adler &&
                           pic->pts == ref_.frames[k].us + ref_.start_us;
        if (!right) {
            ++misses;
            wrong << " " << us / 1000 << " ms (picture at " << pic->pts - ref_.start_us << " us, expected "
                  << ref_.frames[k].us << ")";
        }
    }
    EXPECT_EQ(misses, 0) << "of " << times.size() << " times:" << wrong.str();

    // Thumbnails: asked at a time, around boundaries and elsewhere, and at a fifth of the duration.
    const size_t n = ref_.frames.size();
    std::vector<int64_t> thumbnail_times = {750000, 1000000};
    for (const size_t k : {size_t{1}, n / 2, n - 1}) {
        thumbnail_times.push_back(ref_.frames[k].us - 1000);
        thumbnail_times.push_back(ref_.frames[k].us);
    }
    for (const int64_t us : thumbnail_times) {
        ff::RequireMvImage req;
        req.time = us_time(us);
        req.max_width = 100;
        req.max_height = 80;
        req.fmt = ff::kPixelRgba;
        const auto thumb = ff::getMovieImage(path_.c_str(), req, nullptr);
        ASSERT_TRUE(thumb) << us;
        EXPECT_EQ(thumb->pts - ref_.start_us, ref_.frames[ref_.shown_at(us)].us) << "thumbnail at " << us;
    }
    ff::RequireMvImage fifth;
    fifth.ratio = 0.2;
    fifth.max_width = 100;
    fifth.max_height = 80;
    fifth.fmt = ff::kPixelRgba;
    ff::Rational duration;
    const auto thumb = ff::getMovieImage(path_.c_str(), fifth, &duration);
    ASSERT_TRUE(thumb);
    ASSERT_GT(duration.den, 0);
    const int64_t at = duration.num * 1000000 / duration.den / 5;
    EXPECT_EQ(thumb->pts - ref_.start_us, ref_.frames[ref_.shown_at(at)].us);
}

TEST_P(NegativeStart, SamplesFromZeroAreTheCommandLinesDecodeBesideThePictures) {
    const std::vector<int16_t> samples = fdtest::reference_s16(path_, 48000);
    ASSERT_GT(samples.size(), 48000u * 2);
    const ff::StreamCtx* audio_stream = fdtest::first_stream(path_, ff::kStreamAudio);
    const ff::StreamCtx* video_stream = fdtest::first_stream(path_, ff::kStreamVideo);
    ASSERT_NE(audio_stream, nullptr);
    ASSERT_NE(video_stream, nullptr);
    ff::FFDecoder audio;
    ff::FFDecoder video;
    ASSERT_TRUE(audio.open(audio_stream));
    ASSERT_TRUE(video.open(video_stream));
    fdtest::LogCapture log;
    // Playback from 0: a block of samples and the picture of its start, step after step, as a player asks.
    std::vector<int16_t> heard;
    int wrong_pictures = 0;
    for (int64_t ms = 0; ms < 10000; ms += 20) {
        auto pic = video.getVideoFrame({ff::Rational{ms, 1000}, ff::kPixelYuv420p, 1, nullptr});
        ASSERT_TRUE(pic) << ms;
        wrong_pictures += pic->pts - ref_.start_us != ref_.frames[ref_.shown_at(ms * 1000)].us;
        ff::RequireAudioFrame req;
        req.range = ff::Range{ff::Rational{ms, 1000}, ff::Rational{ms + 20, 1000}};
        req.fmt = ff::kSampleS16;
        req.sample_rate = 48000;
        req.channels = 2;
        auto block = audio.getAudioFrame(req);
        if (!block) break;
        const auto* p = reinterpret_cast<const int16_t*>(block->data[0]);
        heard.insert(heard.end(), p, p + static_cast<ptrdiff_t>(block->nb_samples) * 2);
        if (block->nb_samples != 960) break;  // the end of the audio
    }
    EXPECT_EQ(wrong_pictures, 0);
    ASSERT_EQ(heard.size(), samples.size());
    size_t first_difference = 0;
    while (first_difference < heard.size() && heard[first_difference] == samples[first_difference])
        ++first_difference;
    EXPECT_EQ(first_difference, heard.size())
        << "the samples differ from sample frame " << first_difference / 2;
    EXPECT_EQ(log.count("fill silence"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Matroska, NegativeStart,
    ::testing::Values(
        // Pictures from the file's 0 on, the Opus pre-skip before it: the video is made apart and joined to
        // the sound with its timestamps moved back by the time the muxer then moves the whole file forward.
        NegativeStartCase{
            "hevc_24_opus.mkv",
            {{"-f lavfi -i testsrc2=size=320x240:rate=24:duration=2 -c:v libx265 -x265-params "
              "log-level=error "
              "-pix_fmt yuv420p -colorspace bt709",
              "hevc.mkv"},
             {"-f lavfi -i sine=frequency=523:sample_rate=48000:duration=2 -c:a libopus", "opus.ogg"},
             {"-itsoffset -0.007 -i {hevc.mkv} -i {opus.ogg} -map 0:v -map 1:a -c copy", ""}}},
        // As the command line muxes both at once: the pictures begin 7 ms after the file's 0, with B-frames.
        NegativeStartCase{
            "h264_25_opus.mkv",
            {{"-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
              "sine=frequency=523:sample_rate=48000:duration=2 -c:v libx264 -preset veryfast -bf 2 "
              "-pix_fmt yuv420p -colorspace bt709 -c:a libopus",
              ""}}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n) {
            if (ch == '.') ch = '_';
        }
        return n;
    });

}  // namespace
