// Movie information and thumbnails: divider rule, positions, sizes, stream choice and failures.

#include <gtest/gtest.h>

#include <string>

#include "decoder_reference.h"
#include "ffdecoder.h"
#include "media_fixture.h"
#include "movie_info.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// Checks how a thumbnail's size divider is chosen, then asks for whole thumbnails and compares
// their size, time and source size with fixed numbers and with what ffprobe reports. Most tests
// start from one shared request and change only the fields they are about. Input is either a
// stored fixture or a small clip made by ffmpeg in a temporary directory that lasts as long as the
// test. The last test covers the calls that must give no picture, along with what they log and
// still report.
struct DividerCase {
    int width, height, max_width, max_height, divider;
};

class ThumbnailDivider : public ::testing::TestWithParam<DividerCase> {};

TEST_P(ThumbnailDivider, FollowsTheWidthThenHeightRule) {
    const DividerCase c = GetParam();
    EXPECT_EQ(ff::thumbnail_divider(c.width, c.height, c.max_width, c.max_height), c.divider);
}

// In the first row the width decides: 1920 / 100 = 19.2 gives 20, and 1080 / 20 = 54 already fits.
// In the second the width needs only 11, which leaves the picture about 175 high, so the height
// decides: 1920 / 80 = 24. The 4000 x 200 row expects 39, one less than 4000 / 100, so plain
// rounding up would fail it. A bound of 0 sets no limit, and a picture that already fits keeps
// divider 1.
INSTANTIATE_TEST_SUITE_P(Bounds, ThumbnailDivider,
                         ::testing::Values(DividerCase{1920, 1080, 100, 80, 20},
                                           DividerCase{1080, 1920, 100, 80, 24},
                                           DividerCase{4000, 200, 100, 80, 39},
                                           DividerCase{1920, 1080, 0, 0, 1}, DividerCase{64, 48, 100, 80, 1},
                                           DividerCase{1920, 1080, 0, 80, 14},
                                           DividerCase{1920, 1080, 1000, 0, 2}));

// Returned by value, so a test can change its own copy. The time field is left at its default
// here, which lets the ratio choose the position.
ff::RequireMvImage host_request() {
    ff::RequireMvImage req;
    req.ratio = 0.2;
    req.max_width = 100;
    req.max_height = 80;
    req.fmt = ff::kPixelRgba;
    return req;
}

// The width, height and divider are those expected of the thumbnail; the size of the source is
// read with ffprobe in the test.
struct ThumbCase {
    const char* name;
    const char* make;  // ffmpeg arguments for a file made at test time, or null for a fixture
    int width, height, divider;
};

class Thumbnail : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(Thumbnail, HostRequestGivesTheFrameAtAFifthOfTheDuration) {
    FD_REQUIRE_MEDIA();
    const ThumbCase c = GetParam();
    fdtest::TempDir tmp;
    std::string path = fdtest::media(c.name);
    if (c.make != nullptr) {
        path = tmp.file(c.name);
        ASSERT_TRUE(fdtest::ffmpeg(std::string(c.make) + " " + fdtest::shell_quote(path)));
    }
    // Starts at a value no real file has, so the checks below fail if the call leaves it alone.
    ff::Rational duration{-1, 1};
    auto pic = ff::getMovieImage(path.c_str(), host_request(), &duration);
    ASSERT_TRUE(pic);
    ff::MovieCtx* movie = ff::getMovieInfo(path.c_str(), nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(duration.num, movie->duration);
    EXPECT_EQ(duration.den, 1000000);
    EXPECT_EQ(pic->width, c.width);
    EXPECT_EQ(pic->height, c.height);
    EXPECT_EQ(pic->divider, c.divider);
    EXPECT_EQ(pic->format, AV_PIX_FMT_RGBA);
    const fdtest::VideoFrames v = fdtest::probe_video_frames(path);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(pic->src_width, v.width);
    EXPECT_EQ(pic->src_height, v.height);
    // The position is cut down to whole microseconds before the frame rule is applied. A 2 s clip
    // gives 400000, which at 10 frames per second is frame 4 when its timestamps start at 0.
    const ff::Rational at{static_cast<int64_t>(static_cast<double>(movie->duration) * 0.2), 1000000};
    EXPECT_EQ(pic->pts, v.us_of(v.expected_index(at)));
}

// The expected widths are all multiples of 16, while heights follow the divider more closely. For
// portrait.mp4, 1080 / 24 = 45 becomes 48 and 1920 / 24 = 80 stays; for wide.mp4, 4000 / 39 is
// about 102.6 and becomes 112.
INSTANTIATE_TEST_SUITE_P(
    Files, Thumbnail,
    ::testing::Values(ThumbCase{"h264_1080p.mp4", nullptr, 96, 54, 20},
                      ThumbCase{"portrait.mp4",
                                "-f lavfi -i testsrc2=size=1080x1920:rate=10:duration=2 -c:v libx264 -preset "
                                "ultrafast -pix_fmt yuv420p",
                                48, 80, 24},
                      ThumbCase{"wide.mp4",
                                "-f lavfi -i testsrc2=size=4000x200:rate=10:duration=2 -c:v libx264 -preset "
                                "ultrafast -pix_fmt yuv420p",
                                112, 6, 39},
                      // Narrower than its divider: one pixel of it, rounded up like every width.
                      ThumbCase{"strip.mp4",
                                "-f lavfi -i testsrc2=size=8x2000:rate=10:duration=2 -c:v libx264 -preset "
                                "ultrafast -pix_fmt yuv420p",
                                16, 80, 25},
                      ThumbCase{"photo.jpg", nullptr, 80, 60, 4}),
    [](const auto& info) {
        // GoogleTest does not accept a dot in a parameter name, so wide.mp4 becomes wide_mp4.
        std::string n = info.param.name;
        for (char& ch : n) {
            if (ch == '.') ch = '_';
        }
        return n;
    });

TEST(ThumbnailPosition, TimeWinsOverRatioAndZeroBoundsKeepTheFullSize) {
    FD_REQUIRE_MEDIA();
    const std::string path = fdtest::media("h264_720p.mp4");
    const fdtest::VideoFrames v = fdtest::probe_video_frames(path);
    ff::RequireMvImage req = host_request();
    // The ratio of 0.2 from the shared request stays set, so the picture at 1.5 s shows that the
    // time takes precedence.
    req.time = ff::Rational{3, 2};
    req.max_width = 0;
    req.max_height = 0;
    req.fmt = ff::kPixelYuv420p;
    auto pic = ff::getMovieImage(path.c_str(), req, nullptr);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->pts, v.us_of(v.expected_index(ff::Rational{3, 2})));
    EXPECT_EQ(pic->width, 1280);
    EXPECT_EQ(pic->height, 720);
    EXPECT_EQ(pic->divider, 1);
}

TEST(ThumbnailPosition, TwoVideoStreamsUseTheFirst) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    const std::string path = tmp.file("two.mkv");
    ASSERT_TRUE(
        fdtest::ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=10:duration=2 -f lavfi -i "
                       "testsrc2=size=160x120:rate=10:duration=2 -map 0 -map 1 -c:v libx264 -preset "
                       "ultrafast " +
                       fdtest::shell_quote(path)));
    ff::RequireMvImage req = host_request();
    // Without bounds the width tells the streams apart. Within 100 x 80 it could not: 320 / 4 and
    // 160 / 2 are both 80.
    req.max_width = 0;
    req.max_height = 0;
    auto pic = ff::getMovieImage(path.c_str(), req, nullptr);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, 320);
}

// Pictures of a few pixels made by other tools (icons, 1 x 1 images): the scaler's vector stores run past
// the end of such a picture's last line, which must land in the buffer's own slack, never in the next heap
// block. The stores come from FFmpeg, which the sanitizer does not instrument: valgrind reports them at
// once, the sanitizer's allocator only once an overwritten block header is reused (hence a few rounds).
TEST(ThumbnailTiny, PicturesOfAFewPixelsConvertInsideTheirBuffer) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    struct Tiny {
        const char* name;
        const char* size;
        const char* output;  // ffmpeg's output options
    };
    // The clips have even sides because yuv420p halves the chroma planes in both directions; the
    // PNG files can be odd.
    for (const Tiny t : {Tiny{"one.png", "1:1", "-frames:v 1"}, Tiny{"three.png", "3:3", "-frames:v 1"},
                         Tiny{"two.mp4", "2:2", "-frames:v 3 -pix_fmt yuv420p"},
                         Tiny{"flat.mp4", "6:2", "-frames:v 3 -pix_fmt yuv420p"}}) {
        SCOPED_TRACE(t.name);
        const std::string path = tmp.file(t.name);
        ASSERT_TRUE(fdtest::ffmpeg(std::string("-f lavfi -i color=c=red:s=8x8:r=10:d=1,format=rgb24,scale=") +
                                   t.size + " " + t.output + " " + fdtest::shell_quote(path)));
        for (int round = 0; round < 10; ++round) {
            for (const ff::PixelFormat fmt : {ff::kPixelRgba, ff::kPixelYuv420p}) {
                ff::RequireMvImage req = host_request();
                req.fmt = fmt;
                auto pic = ff::getMovieImage(path.c_str(), req, nullptr);
                ASSERT_TRUE(pic);
                ASSERT_GE(pic->width, 1);
                // Only RGBA has red and green as the first two bytes. The limits leave room for
                // the small colour shifts of the lossy yuv420p clips, so exact 255 and 0 are not
                // required.
                if (fmt == ff::kPixelRgba) {
                    EXPECT_GT(pic->data[0][0], 200) << "red";
                    EXPECT_LT(pic->data[0][1], 60);
                }
            }
        }
    }
}

TEST(ThumbnailFailures, NonMediaAudioOnlyAndCancelled) {
    FD_REQUIRE_MEDIA();
    for (const char* name : {"text.mp4", "empty.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = fdtest::media(name);
        for (int round = 0; round < 2; ++round) {
            // A new capture in each round makes the counts below apply to that round alone.
            fdtest::LogCapture log;
            EXPECT_FALSE(ff::getMovieImage(path.c_str(), host_request(), nullptr));
            // One line of its own, each time: a failed probe is not cached, so it is tried again.
            EXPECT_EQ(log.count("@@获取视频封面和信息失败：" + path), 1);
            EXPECT_EQ(log.count("can't open input file"), 1);
        }
        fdtest::LogCapture log;
        // Asking for the information alone logs a single error, without the extra line that the
        // thumbnail call adds.
        EXPECT_EQ(ff::getMovieInfo(path.c_str(), nullptr), nullptr);
        EXPECT_EQ(log.errors().size(), 1u);
    }
    // Audio only: no picture, but the duration is given.
    ff::Rational duration{0, 0};
    // The picture and the duration are separate results: a null picture does not mean the duration
    // was left unset. Here it must be 2 s in microseconds.
    EXPECT_FALSE(ff::getMovieImage(fdtest::media("tone.wav").c_str(), host_request(), &duration));
    EXPECT_EQ(duration.num, 2000000);
    EXPECT_EQ(duration.den, 1000000);
    // A cancelled request gives no picture.
    std::atomic<bool> cancel{true};
    // The flag is already set before the call, so this covers a request cancelled from the outset.
    // The request holds only a pointer to it, so the flag has to outlive the call.
    ff::RequireMvImage req = host_request();
    req.cancel = &cancel;
    EXPECT_FALSE(ff::getMovieImage(fdtest::media("clip.mov").c_str(), req, nullptr));
}

}  // namespace
