// Media information, thumbnails and the decoder clients against the real host services in-process and the
// real media core (EGL on Mesa): a probe and a thumbnail compared with ffmpeg's own reading, video frames as
// media core textures on an item read back through a raw output, audio samples, Lottie frames, the
// superseded reads, and every texture reference the host hands over released exactly once (the ledger ends
// each test where it began).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "clients_media_support.h"
#include "clients_test_support.h"
#include "embeded_plugin/audio_decoder.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/lottie_decoder.h"
#include "embeded_plugin/video_decoder.h"

namespace {

using clients_test::QuadrantClip;
using clients_test::TextureLedger;
using cutloom::AudioDecoder;
using cutloom::EmbededPlugin;
using cutloom::HostError;
using cutloom::LottieDecoder;
using cutloom::MediaInfo;
using cutloom::VideoDecoder;
using cutloom::VideoFrame;
using embedder::Task;

[[maybe_unused]] const auto* const g_mediaCore =
    ::testing::AddGlobalTestEnvironment(new clients_test::MediaCoreEnvironment);

class ClientsMedia : public ::testing::Test {
  protected:
    void SetUp() override {
        liveBefore_ = TextureLedger::instance().live();
        straysBefore_ = TextureLedger::instance().strayReleases();
    }
    void TearDown() override {
        EXPECT_EQ(TextureLedger::instance().live(), liveBefore_) << "textures handed over and never released";
        EXPECT_EQ(TextureLedger::instance().strayReleases(), straysBefore_) << "a texture released twice";
    }

    MediaInfo probe(const std::string& path) {
        const std::optional<MediaInfo> info = host_.run<std::optional<MediaInfo>>(
            [&]() -> Task<std::optional<MediaInfo>> { return EmbededPlugin::parseMediaInfo(path); });
        if (!info) throw std::runtime_error("no media information for " + path);
        return *info;
    }
    VideoDecoder openVideo(const MediaInfo& info) {
        return host_.run<VideoDecoder>([&]() -> Task<VideoDecoder> { return VideoDecoder::create(info); });
    }
    std::optional<VideoFrame> read(const VideoDecoder& decoder, std::int64_t pts, std::int32_t format) {
        return host_.run<std::optional<VideoFrame>>(
            [&]() -> Task<std::optional<VideoFrame>> { return decoder.readPixel(pts, format); });
    }
    void destroy(auto& wrapper) {
        host_.runVoid([&]() -> Task<void> { return wrapper.destroy(); });
    }

    clients_test::InProcessHost host_;
    std::size_t liveBefore_ = 0;
    int straysBefore_ = 0;
};

TEST_F(ClientsMedia, ProbeAndThumbnailAgreeWithFfmpeg) {
    CLIENTS_REQUIRE_CLIP();
    const QuadrantClip& clip = QuadrantClip::instance();
    const MediaInfo info = probe(clip.path());
    EXPECT_NE(info.handle(), 0);
    EXPECT_EQ(info.width(), 64);
    EXPECT_EQ(info.height(), 48);
    EXPECT_EQ(info.pixelFormat(), MediaInfo::kPixelFormatYuv420p);
    EXPECT_EQ(info.rotation(), 0);
    const double seconds = std::stod(clients_test::ffprobe(clip.path(), "format=duration")["duration"]);
    EXPECT_NEAR(static_cast<double>(info.duration()), seconds * 1e6, 1000.0);

    const std::optional<cutloom::RgbaImage> thumbnail =
        host_.run<std::optional<cutloom::RgbaImage>>([&]() -> Task<std::optional<cutloom::RgbaImage>> {
            return EmbededPlugin::readThumbnail(clip.path());
        });
    ASSERT_TRUE(thumbnail);
    ASSERT_EQ(thumbnail->width, 64) << "64 x 48 fits 100 x 80 without a divider";
    ASSERT_EQ(thumbnail->height, 48);
    ASSERT_EQ(thumbnail->pixels.size(), 64u * 48 * 4) << "rows without padding";
    for (const auto& [x, y] : QuadrantClip::kCentres) {
        const std::size_t at = (y * 64 + x) * 4;
        const std::array<int, 3> expected = clip.rgbAt(x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(thumbnail->pixels[at + c], expected[c], 3)
                << "channel " << c << " at " << x << "," << y;
        EXPECT_EQ(thumbnail->pixels[at + 3], 255);
    }

    // Nothing to show: an audio-only file has no thumbnail, a text file neither probes nor pictures.
    CLIENTS_REQUIRE_MEDIA();
    const MediaInfo tone = probe(clients_test::mediaPath("tone.wav"));
    EXPECT_EQ(tone.width(), 0);
    EXPECT_EQ(tone.height(), 0);
    EXPECT_NEAR(static_cast<double>(tone.duration()), 2e6, 1e4);
    for (const char* name : {"tone.wav", "text.mp4"}) {
        const std::string path = clients_test::mediaPath(name);
        EXPECT_FALSE(host_.run<std::optional<cutloom::RgbaImage>>(
            [&]() -> Task<std::optional<cutloom::RgbaImage>> { return EmbededPlugin::readThumbnail(path); }))
            << name;
    }
    EXPECT_FALSE(host_.run<std::optional<MediaInfo>>([&]() -> Task<std::optional<MediaInfo>> {
        return EmbededPlugin::parseMediaInfo(clients_test::mediaPath("text.mp4"));
    }));
}

TEST_F(ClientsMedia, ARotatedClipReportsItsDisplayedSize) {
    CLIENTS_REQUIRE_MEDIA();
    const MediaInfo info = probe(clients_test::mediaPath("rotated90.mp4"));
    EXPECT_EQ(info.rotation(), 270) << "a display matrix turning a quarter";
    EXPECT_EQ(info.storedWidth(), 640);
    EXPECT_EQ(info.storedHeight(), 360);
    EXPECT_EQ(info.width(), 360);
    EXPECT_EQ(info.height(), 640);
}

// Only a rotation of exactly 90 or 270 swaps the displayed size.
TEST(ClientsMediaInfo, OnlyAQuarterTurnSwapsTheSize) {
    struct Case {
        std::int32_t rotation;
        std::int32_t width, height;
    };
    for (const Case c : {Case{0, 1920, 1080}, Case{90, 1080, 1920}, Case{180, 1920, 1080},
                         Case{270, 1080, 1920}, Case{-90, 1920, 1080}, Case{360, 1920, 1080}}) {
        const MediaInfo info(1, 1000, 1920, 1080, MediaInfo::kPixelFormatYuv420p, c.rotation);
        EXPECT_EQ(info.width(), c.width) << c.rotation;
        EXPECT_EQ(info.height(), c.height) << c.rotation;
    }
}

// The displayed size stretches the stored width by the sample aspect (the height stays), then turns it: a
// PAL DVD picture of 720 x 576 shows 768 x 576 at 16:15 and 1024 x 576 at 64:45, HDV's 1440 x 1080 at 4:3
// shows 1920 x 1080. Aspects no recording has (unknown, negative, beyond 16:1) count as square.
TEST(ClientsMediaInfo, TheSampleAspectStretchesTheStoredWidthBeforeTheTurn) {
    struct Case {
        std::int32_t width, height, rotation;
        MediaInfo::SampleAspect aspect;
        std::int32_t shownWidth, shownHeight;
    };
    const Case cases[] = {
        {720, 576, 0, {1, 1}, 720, 576},
        {720, 576, 0, {16, 15}, 768, 576},
        {720, 576, 0, {64, 45}, 1024, 576},
        {1440, 1080, 0, {4, 3}, 1920, 1080},
        {720, 480, 0, {32, 27}, 853, 480},
        {720, 480, 0, {8, 9}, 640, 480},
        {720, 576, 90, {16, 15}, 576, 768},
        {720, 576, 270, {64, 45}, 576, 1024},
        {720, 576, 180, {16, 15}, 768, 576},
        {720, 576, 0, {0, 1}, 720, 576},
        {720, 576, 0, {16, 0}, 720, 576},
        {720, 576, 0, {-16, 15}, 720, 576},
        {720, 576, 0, {17, 1}, 720, 576},
        {720, 576, 0, {16, 1}, 11520, 576},
        {1, 1, 0, {1, 16}, 1, 1},
        {0, 0, 0, {16, 15}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " turned " << c.rotation << " at "
                                          << c.aspect.num << ":" << c.aspect.den);
        const MediaInfo info(1, 1000, c.width, c.height, MediaInfo::kPixelFormatYuv420p, c.rotation,
                             c.aspect);
        EXPECT_EQ(info.width(), c.shownWidth);
        EXPECT_EQ(info.height(), c.shownHeight);
        EXPECT_EQ(info.storedWidth(), c.width);
        EXPECT_EQ(info.storedHeight(), c.height);
        const bool quarter = c.rotation % 180 != 0;
        EXPECT_EQ(info.unturnedSize(), (MediaInfo::PixelSize{quarter ? c.shownHeight : c.shownWidth,
                                                             quarter ? c.shownWidth : c.shownHeight}));
    }
}

// A video frame in each format the slices ask for, set on an item, released at once, and read back from the
// item: the item keeps the picture on its own references.
TEST_F(ClientsMedia, VideoFramesArriveAsTexturesThatAnItemShows) {
    CLIENTS_REQUIRE_MEDIA_CORE();
    CLIENTS_REQUIRE_CLIP();
    const QuadrantClip& clip = QuadrantClip::instance();
    VideoDecoder decoder = openVideo(probe(clip.path()));
    ASSERT_TRUE(decoder.valid());

    // RGBA: one texture, drawn as it is. YUV420P (asked as 2, or as any other code but 1 and 3): three
    // one-byte planes, drawn as the three colours and compared with ffmpeg's own planes.
    struct Case {
        std::int32_t asked;
        std::int32_t format;
        std::size_t textures;
    };
    for (const Case c :
         {Case{VideoDecoder::kFormatRgba, 1, 1}, Case{VideoDecoder::kFormatYuv420p, 2, 3}, Case{7, 2, 3}}) {
        SCOPED_TRACE(c.asked);
        std::optional<VideoFrame> frame = read(decoder, 500, c.asked);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixelFormat(), c.format);
        EXPECT_EQ(frame->textureCount(), c.textures);
        EXPECT_EQ(frame->texture(3), nullptr) << "the fourth slot stays empty";
        EXPECT_EQ(TextureLedger::instance().live(), liveBefore_ + c.textures);

        nimbic::GsItem item = nimbic::GsItem::create(QuadrantClip::kWidth, QuadrantClip::kHeight);
        item.setTexture(frame->texture(0), frame->texture(1), frame->texture(2), frame->texture(3));
        frame->destroy();
        frame->destroy();
        EXPECT_EQ(TextureLedger::instance().live(), liveBefore_) << "every reference released once";

        const auto render = [&](const std::string& program) {
            item.setShader(program);
            std::optional<clients_test::Nv12Picture> picture =
                clients_test::renderItem(item, QuadrantClip::kWidth, QuadrantClip::kHeight);
            if (!picture) throw std::runtime_error("no picture from the raw output");
            return *picture;
        };
        if (c.format == 1) {
            const clients_test::Nv12Picture picture = render("rgba");
            for (const auto& [x, y] : QuadrantClip::kCentres) {
                const std::array<int, 3> rgb = clip.rgbAt(x, y);
                const clients_test::Yuv expected = clients_test::bt709(rgb[0], rgb[1], rgb[2]);
                EXPECT_NEAR(picture.Y(x, y), expected.y, 3) << "at " << x << "," << y;
                EXPECT_NEAR(picture.U(x, y), expected.u, 3) << "at " << x << "," << y;
                EXPECT_NEAR(picture.V(x, y), expected.v, 3) << "at " << x << "," << y;
            }
        } else {
            const clients_test::Nv12Picture picture = render("probe_planes");
            for (const auto& [x, y] : QuadrantClip::kCentres) {
                const std::array<int, 3> planes =
                    clients_test::rgbFromNv12(picture.Y(x, y), picture.U(x, y), picture.V(x, y));
                const clients_test::Yuv source = clip.yuvAt(x, y);
                EXPECT_NEAR(planes[0], source.y, 3) << "Y at " << x << "," << y;
                EXPECT_NEAR(planes[1], source.u, 3) << "U at " << x << "," << y;
                EXPECT_NEAR(planes[2], source.v, 3) << "V at " << x << "," << y;
            }
        }
        item.destroy();
    }

    // NV12 is no picture the host serves as textures: the failure answers none.
    EXPECT_FALSE(read(decoder, 0, VideoDecoder::kFormatNv12));
    destroy(decoder);
    EXPECT_FALSE(decoder.valid());
    EXPECT_FALSE(read(decoder, 0, VideoDecoder::kFormatRgba)) << "a destroyed decoder reads nothing";
}

TEST_F(ClientsMedia, ASupersededVideoReadAnswersNone) {
    CLIENTS_REQUIRE_MEDIA_CORE();
    CLIENTS_REQUIRE_CLIP();
    VideoDecoder decoder = openVideo(probe(QuadrantClip::instance().path()));
    ASSERT_TRUE(decoder.valid());
    // The first read holds the decoder's worker inside its upload: the second waits and the third replaces
    // it, so the second is answered "Cancel", which the wrapper turns into none.
    std::array<std::optional<VideoFrame>, 3> frames;
    const bool ended = host_.runLoop(
        [&] {
            TextureLedger::instance().holdNextUpload();
            [](std::array<std::optional<VideoFrame>, 3>& out, const VideoDecoder& decoder,
               clients_test::InProcessHost& host) -> Task<void> {
                Task<std::optional<VideoFrame>> first = decoder.readPixel(0, VideoDecoder::kFormatRgba);
                const bool held = TextureLedger::instance().waitHeld();
                Task<std::optional<VideoFrame>> second = decoder.readPixel(33, VideoDecoder::kFormatRgba);
                Task<std::optional<VideoFrame>> third = decoder.readPixel(66, VideoDecoder::kFormatRgba);
                // The second and third calls are on their way in order; let the worker go once the third is
                // posted (its answer cannot come before the host has taken both calls).
                co_await embedder::sleepFor(std::chrono::milliseconds(200));
                TextureLedger::instance().release();
                out[1] = co_await std::move(second);
                out[0] = co_await std::move(first);
                out[2] = co_await std::move(third);
                EXPECT_TRUE(held);
                host.finish();
            }(frames, decoder, host_)
                                                         .detach();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(frames[0]) << "the read being decoded completes";
    EXPECT_FALSE(frames[1]) << "the replaced read answers none";
    EXPECT_TRUE(frames[2]) << "the newest read is decoded";
    for (auto& frame : frames)
        if (frame) frame->destroy();
    destroy(decoder);
}

TEST_F(ClientsMedia, AudioSamplesComeAsTheHostDecodesThem) {
    CLIENTS_REQUIRE_CLIP();
    const QuadrantClip& clip = QuadrantClip::instance();
    const MediaInfo info = probe(clip.path());
    AudioDecoder decoder =
        host_.run<AudioDecoder>([&]() -> Task<AudioDecoder> { return AudioDecoder::create(info); });
    ASSERT_TRUE(decoder.valid());
    const auto read = [&](std::int64_t pts, std::int64_t duration) {
        return host_.run<std::optional<embedder::Bytes>>(
            [&]() -> Task<std::optional<embedder::Bytes>> { return decoder.readSamples(pts, duration); });
    };

    // 20 ms: 882 stereo frames of 16 bits, matching ffmpeg's own resampling of the first block.
    const std::optional<embedder::Bytes> block = read(0, 20);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 3528u);
    const std::optional<std::string> reference =
        clients_test::runProgram({"ffmpeg", "-v", "error", "-i", clip.path(), "-f", "s16le", "-ac", "2",
                                  "-ar", "44100", "-t", "0.1", "-"});
    ASSERT_TRUE(reference && reference->size() >= 3528u);
    double energy = 0, difference = 0;
    for (std::size_t i = 0; i + 1 < 3528; i += 2) {
        const int ours = static_cast<std::int16_t>((*block)[i] | ((*block)[i + 1] << 8));
        const int theirs = static_cast<std::int16_t>(static_cast<std::uint8_t>((*reference)[i]) |
                                                     (static_cast<std::uint8_t>((*reference)[i + 1]) << 8));
        energy += static_cast<double>(theirs) * theirs;
        difference += static_cast<double>(ours - theirs) * (ours - theirs);
    }
    EXPECT_GT(energy, 0.0) << "a sine, not silence";
    EXPECT_LT(difference, energy * 0.01) << "within 1 % of the reference's energy";

    // Across the end: the full length, the missing part silent.
    const std::optional<embedder::Bytes> tail = read(980, 100);
    ASSERT_TRUE(tail);
    ASSERT_EQ(tail->size(), 4410u * 4);
    EXPECT_TRUE(std::all_of(tail->end() - 4000, tail->end(), [](std::uint8_t b) { return b == 0; }));

    destroy(decoder);
    EXPECT_FALSE(read(0, 20)) << "a destroyed decoder reads nothing";
}

// A video decoder never serves audio requests: they wait until a newer one replaces them or the decoder
// stops, and each is then answered "Cancel", which the audio wrapper raises.
TEST_F(ClientsMedia, ASupersededOrStoppedAudioReadRaisesCancel) {
    CLIENTS_REQUIRE_CLIP();
    const MediaInfo info = probe(QuadrantClip::instance().path());
    const std::optional<std::int64_t> videoHandle =
        host_.run<std::optional<std::int64_t>>([&]() -> Task<std::optional<std::int64_t>> {
            return cutloom::EmbededPlatform::instance().createVideoDecoder(info.handle());
        });
    ASSERT_TRUE(videoHandle);
    AudioDecoder decoder(*videoHandle);
    std::array<std::optional<HostError>, 2> errors;
    ASSERT_TRUE(host_.runLoop([&] {
        [](std::array<std::optional<HostError>, 2>& out, AudioDecoder& decoder,
           clients_test::InProcessHost& host) -> Task<void> {
            Task<std::optional<embedder::Bytes>> first = decoder.readSamples(0, 20);
            Task<std::optional<embedder::Bytes>> second = decoder.readSamples(20, 20);
            Task<void> destroyed = decoder.destroy();
            for (std::size_t i = 0; i < 2; ++i) {
                try {
                    const std::optional<embedder::Bytes> samples =
                        co_await std::move(i == 0 ? first : second);
                    ADD_FAILURE() << "read " << i << " answered " << (samples ? samples->size() : 0)
                                  << " bytes";
                } catch (const HostError& error) {
                    out[i] = error;
                }
            }
            co_await std::move(destroyed);
            host.finish();
        }(errors, decoder, host_)
                                                     .detach();
    }));
    for (const std::optional<HostError>& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), HostError::Kind::Error);
        EXPECT_EQ(error->code(), "Cancel");
        EXPECT_EQ(error->message(), std::optional<std::string>("Task Canceled"));
    }
}

TEST_F(ClientsMedia, DecodersOfAMissingStreamHaveHandleZeroAndSendNothing) {
    CLIENTS_REQUIRE_CLIP();
    CLIENTS_REQUIRE_MEDIA();
    host_.tapCalls();
    VideoDecoder noVideo = openVideo(probe(clients_test::mediaPath("tone.wav")));
    AudioDecoder noAudio = host_.run<AudioDecoder>([&]() -> Task<AudioDecoder> {
        return AudioDecoder::create(probe(QuadrantClip::instance().silentPath()));
    });
    EXPECT_FALSE(noVideo.valid());
    EXPECT_FALSE(noAudio.valid());
    EXPECT_FALSE(read(noVideo, 0, VideoDecoder::kFormatRgba));
    EXPECT_FALSE(host_.run<std::optional<embedder::Bytes>>(
        [&]() -> Task<std::optional<embedder::Bytes>> { return noAudio.readSamples(0, 20); }));
    destroy(noVideo);
    destroy(noAudio);
    EXPECT_TRUE(host_.callsOf("readVideoFrame").empty());
    EXPECT_TRUE(host_.callsOf("readAudioSamples").empty());
    EXPECT_TRUE(host_.callsOf("destroyDecoder").empty()) << "destroy on handle 0 sends nothing";
}

TEST_F(ClientsMedia, DestroyingTwiceSendsOnceAndDroppingClosesWithoutWaiting) {
    CLIENTS_REQUIRE_CLIP();
    const MediaInfo info = probe(QuadrantClip::instance().path());
    host_.tapCalls();
    VideoDecoder destroyed = openVideo(info);
    const std::int64_t destroyedHandle = destroyed.handle();
    // Twice in a row, the second while the first still waits, then once more after both.
    host_.runVoid([&]() -> Task<void> {
        Task<void> first = destroyed.destroy();
        Task<void> second = destroyed.destroy();
        co_await std::move(second);
        co_await std::move(first);
        co_await destroyed.destroy();
    });
    { VideoDecoder dropped = openVideo(info); }
    // The dropped decoder's close is on its way without an answer: the next call in order finds it done.
    const MediaInfo again = probe(QuadrantClip::instance().path());
    (void)again;
    const std::vector<embedder::Value> closes = host_.callsOf("destroyDecoder");
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0], embedder::Value(destroyedHandle));
    EXPECT_NE(closes[1], embedder::Value(destroyedHandle)) << "the dropped decoder's own handle";
}

// A Lottie animation made here: a rectangle filling the canvas in pure red, frames 0 to 31 at 30 fps.
std::string lottieJson(int width, int height) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return R"({"v":"5.5.2","fr":30,"ip":0,"op":31,"w":)" + w + R"(,"h":)" + h +
           R"(,"layers":[{"ty":4,"ind":1,"ip":0,"op":31,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
           R"("p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},)"
           R"("shapes":[{"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[)" +
           w + "," + h + R"(]},"p":{"a":0,"k":[)" + std::to_string(width / 2.0) + "," +
           std::to_string(height / 2.0) +
           R"(]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},)"
           R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)"
           R"("r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";
}

TEST_F(ClientsMedia, LottieFramesSizeAndLength) {
    CLIENTS_REQUIRE_MEDIA_CORE();
    host_test::TempDir files;
    const std::string path = (files.path() / "red.json").string();
    std::ofstream(path) << lottieJson(40, 20);

    LottieDecoder decoder =
        host_.run<LottieDecoder>([&]() -> Task<LottieDecoder> { return LottieDecoder::create(path); });
    ASSERT_TRUE(decoder.valid());
    EXPECT_EQ(host_.run<nimbic::Size>([&]() -> Task<nimbic::Size> { return decoder.size(); }),
              (nimbic::Size{40, 20}));
    EXPECT_EQ(host_.run<std::int64_t>([&]() -> Task<std::int64_t> { return decoder.duration(); }), 1000);

    std::optional<cutloom::LottieFrame> frame = host_.run<std::optional<cutloom::LottieFrame>>(
        [&]() -> Task<std::optional<cutloom::LottieFrame>> { return decoder.readPixel(0.5); });
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->textureCount(), 1u);
    nimbic::GsItem item = nimbic::GsItem::create(40, 20);
    item.setShader("rgba");
    item.setTexture(frame->texture(0));
    frame->destroy();
    const std::optional<clients_test::Nv12Picture> picture = clients_test::renderItem(item, 40, 20);
    ASSERT_TRUE(picture);
    // The bytes are B, G, R, A: drawn as R, G, B, A the red fill shows blue.
    const clients_test::Yuv blue = clients_test::bt709(0, 0, 255);
    EXPECT_NEAR(picture->Y(20, 10), blue.y, 3);
    EXPECT_NEAR(picture->U(20, 10), blue.u, 3);
    item.destroy();
    destroy(decoder);

    // A file that does not load: handle 0, and every read answers its zero value without a call.
    host_.tapCalls();
    LottieDecoder none = host_.run<LottieDecoder>([&]() -> Task<LottieDecoder> {
        return LottieDecoder::create((files.path() / "missing.json").string());
    });
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(host_.run<nimbic::Size>([&]() -> Task<nimbic::Size> { return none.size(); }), (nimbic::Size{}));
    EXPECT_EQ(host_.run<std::int64_t>([&]() -> Task<std::int64_t> { return none.duration(); }), 0);
    EXPECT_FALSE(host_.run<std::optional<cutloom::LottieFrame>>(
        [&]() -> Task<std::optional<cutloom::LottieFrame>> { return none.readPixel(0); }));
    EXPECT_TRUE(host_.callsOf("readLottieSize").empty());
    EXPECT_TRUE(host_.callsOf("readLottieFrame").empty());
}

}  // namespace
