// Video and image slices on the real host services and the real media core: the constant record the slice
// programs read, the source frame a video slice shows at each cursor time (read back through a raw output and
// compared with the ffmpeg command line's own decoding of that frame), decoders opened inside the slice and
// closed outside it, copies, and a file that is gone; a still picture drawn into its item with its crop and
// opacity.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "drawable/edit_image_slice.h"
#include "drawable/edit_video_slice.h"
#include "model_slices_support.h"
#include "nimbic/gs_item.h"

namespace {

using namespace slicetest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// A 64 x 48 clip of 60 frames at 30 fps whose every frame is one flat colour of its own (lossless H.264,
// 4:2:0, with a stereo tone), its copy as RGBA pictures (PNG in MOV), and the ffmpeg command line's decoding
// of both. Made once per program.
class FrameClip {
  public:
    static constexpr int kFrames = 60;
    static constexpr std::uint32_t kWidth = 64;
    static constexpr std::uint32_t kHeight = 48;

    static const FrameClip& instance() {
        static const FrameClip clip;
        return clip;
    }
    bool ok() const { return ok_; }
    std::string path() const { return (folder_.path() / "frames.mp4").string(); }
    std::string rgbaPath() const { return (folder_.path() / "frames_rgba.mov").string(); }
    // The centre of frame n as ffmpeg decodes the two files.
    Yuv yuvOf(int frame) const {
        const std::size_t base = static_cast<std::size_t>(frame) * kWidth * kHeight * 3 / 2;
        const std::size_t luma = kWidth * kHeight, chroma = luma / 4;
        const std::size_t at = (kHeight / 2 / 2) * (kWidth / 2) + kWidth / 2 / 2;
        return {yuv_[base + (kHeight / 2) * kWidth + kWidth / 2], yuv_[base + luma + at],
                yuv_[base + luma + chroma + at]};
    }
    std::array<int, 3> rgbOf(int frame) const {
        const std::size_t at =
            (static_cast<std::size_t>(frame) * kWidth * kHeight + (kHeight / 2) * kWidth + kWidth / 2) * 4;
        return {rgba_[at], rgba_[at + 1], rgba_[at + 2]};
    }

  private:
    FrameClip() {
        using clients_test::ffmpeg;
        using clients_test::runProgram;
        // Flat colours of moderate chroma, so the road through RGB and back stays inside the gamut; the luma
        // of neighbouring frames differs by at least 47.
        const std::string frames =
            "color=c=black:s=64x48:r=30:d=2,format=yuv420p,"
            "geq=lum='60+mod(N*47,130)':cb='112+mod(N*7,33)':cr='112+mod(N*11,33)'";
        ok_ = ffmpeg({"-f",        "lavfi",   "-i",       frames,
                      "-f",        "lavfi",   "-i",       "sine=frequency=440:sample_rate=44100:duration=2",
                      "-c:v",      "libx264", "-qp",      "0",
                      "-g",        "30",      "-pix_fmt", "yuv420p",
                      "-c:a",      "aac",     "-ac",      "2",
                      "-shortest", path()}) &&
              ffmpeg({"-i", path(), "-an", "-c:v", "png", "-pix_fmt", "rgba", rgbaPath()});
        if (!ok_) return;
        const std::optional<std::string> yuv =
            runProgram({"ffmpeg", "-v", "error", "-i", path(), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
        const std::optional<std::string> rgba = runProgram(
            {"ffmpeg", "-v", "error", "-i", rgbaPath(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
        ok_ = yuv && rgba && yuv->size() == kFrames * kWidth * kHeight * 3 / 2 &&
              rgba->size() == kFrames * kWidth * kHeight * 4;
        if (!ok_) return;
        yuv_.assign(yuv->begin(), yuv->end());
        rgba_.assign(rgba->begin(), rgba->end());
    }

    host_test::TempDir folder_;
    bool ok_ = false;
    std::vector<std::uint8_t> yuv_, rgba_;
};

// The source frame shown during media millisecond m: the last frame at or before the end of that millisecond.
// (The table keeps clear of the last millisecond before a frame starts, where the host answers the frame
// nearest to the end of that millisecond, the next one.)
int frameAt(std::int64_t mediaTime) {
    return std::min<int>(static_cast<int>((mediaTime * 1000 + 999) * 3 / 100000), FrameClip::kFrames - 1);
}

class VideoSliceTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        if (IsSkipped()) return;
        SLICES_REQUIRE(FrameClip::instance().ok(),
                       "the ffmpeg command line could not make the test clip here");
    }
    std::shared_ptr<EditVideoSlice> videoSlice(const std::string& path, std::int64_t start,
                                               std::int64_t duration, std::int64_t offset = 0) {
        std::optional<MediaInfo> info = probe(path);
        EXPECT_TRUE(info) << path;
        auto slice = std::make_shared<EditVideoSlice>(duration, info, QString::fromStdString(path), start);
        slice->setOffset(offset);
        return slice;
    }
};

// --- the constant record
// -------------------------------------------------------------------------------------

TEST_F(VideoSliceTest, WritesTheFourteenFloatsTheSlicePrograms) {
    const auto image =
        std::make_shared<RgbaImage>(RgbaImage{1920, 1080, embedder::Bytes(1920 * 1080 * 4, 255)});
    EditImageSlice slice(5000, image, QStringLiteral("/media/still.png"), 0);
    EXPECT_EQ(slice.constantData(),
              (EditGraphicsSlice::ConstantData{1920, 1080, 0, 0, 1920, 1080, 0, 0, 0, 0, 0, 0, 0, 0}));
    slice.setTranslucent(0);
    slice.setContrast(25);
    slice.setBrightness(-50);
    slice.setHighlight(50);
    slice.setHue(-25);
    slice.setTemperature(10);
    slice.setSaturation(-50);
    slice.setCropRect(QRectF(QPointF(100, 50), QPointF(1100, 650)));
    EXPECT_EQ(slice.constantData(),
              (EditGraphicsSlice::ConstantData{1920, 1080, 100, 50, 1000, 600, 1.0f, 0.5f, -0.5f, 1.0f, -0.5f,
                                               0.2f, -1.0f, 0}));
    EXPECT_EQ(slice.cropPreviewConstantData(),
              (EditGraphicsSlice::ConstantData{1920, 1080, 0, 0, 1920, 1080, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "the crop editor sees the whole picture, opaque and unadjusted";
    EXPECT_EQ(slice.gsItem()->size(), (nimbic::Size{1920, 1080}));

    // A stored 1920 x 1080 picture turned by 90 degrees shows as 1080 x 1920.
    const MediaInfo turned(1, 2'000'000, 1920, 1080, MediaInfo::kPixelFormatYuv420p, 90);
    EditVideoSlice video(2000, turned, QStringLiteral("/media/turned.mp4"), 0);
    EXPECT_EQ(video.originSize(), (nimbic::Size{1080, 1920}));
    EXPECT_EQ(video.gsItem()->size(), (nimbic::Size{1080, 1920}));
    const EditGraphicsSlice::ConstantData turnedData = video.constantData();
    EXPECT_EQ(turnedData[0], 1080);
    EXPECT_EQ(turnedData[1], 1920);
    EXPECT_NEAR(turnedData[13], std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(video.cropPreviewConstantData()[13], std::numbers::pi / 2, 1e-6)
        << "the crop preview turns too";
}

// --- source frames at cursor times
// ---------------------------------------------------------------------------

// A slice at 1000 ms showing the clip from 500 ms on, for 1200 ms; the cursor visits times inside it in an
// order that seeks back and forth, and times outside it.
struct CursorCase {
    std::int64_t cursor;
    bool inside;
};
const CursorCase kCursorTable[] = {{1000, true}, {1033, true}, {1066, true}, {1500, true},  {1100, true},
                                   {2190, true}, {999, false}, {1700, true}, {2200, false}, {1034, true}};

class VideoFrameTable : public VideoSliceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VideoFrameTable, ShowsTheSourceFrameOfEachCursorTime) {
    const bool rgbaClip = GetParam();
    const FrameClip& clip = FrameClip::instance();
    auto slice = add(videoSlice(rgbaClip ? clip.rgbaPath() : clip.path(), 1000, 1200, 500));
    ASSERT_TRUE(slice->mediaInfo());
    EXPECT_EQ(slice->mediaInfo()->pixelFormat(),
              rgbaClip ? MediaInfo::kPixelFormatRgba : MediaInfo::kPixelFormatYuv420p);
    for (const CursorCase& step : kCursorTable) {
        SCOPED_TRACE(::testing::Message() << "cursor " << step.cursor);
        refreshAt(step.cursor);
        const Nv12Picture picture = render();
        EXPECT_EQ(slice->gsItem()->isVisible(), step.inside);
        EXPECT_EQ(slice->holdsVideoDecoder(), step.inside) << "opened inside the slice, closed outside it";
        if (!step.inside) {
            EXPECT_TRUE(blackAt(picture, 32, 24));
            continue;
        }
        const int frame = frameAt(step.cursor - 1000 + 500);
        if (rgbaClip) {
            const std::array<int, 3> rgb = clip.rgbOf(frame);
            EXPECT_TRUE(nearRgb(picture, 32, 24, rgb[0], rgb[1], rgb[2])) << "frame " << frame;
        } else {
            EXPECT_TRUE(nearYuv(picture, 32, 24, clip.yuvOf(frame))) << "frame " << frame;
            EXPECT_FALSE(nearYuv(picture, 32, 24, clip.yuvOf(frame + 1))) << "not the next frame";
        }
    }
    refreshAt(3000);
    EXPECT_EQ(openMediaDecoders(), 0);
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoFrameTable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RgbaPictures" : "Yuv420pPictures"; });

// An unadjusted slice draws with its program's plain variant; an adjustment set while the picture stays must
// reach the drawing at once, and clearing it gives the picture back.
TEST_F(VideoSliceTest, AnAdjustmentTakesEffectOnTheShownPictureAndClearingItRestoresIt) {
    const FrameClip& clip = FrameClip::instance();
    auto slice = add(videoSlice(clip.path(), 0, 1000, 0));
    refreshAt(400);
    const Yuv colour = clip.yuvOf(frameAt(400));
    ASSERT_GT(std::abs(colour.u - 128) + std::abs(colour.v - 128), 12) << "the frame must be colourful";
    EXPECT_TRUE(nearYuv(render(), 32, 24, colour));
    slice->setSaturation(-50);  // all colour gone
    const Nv12Picture grey = render();
    EXPECT_LE(std::abs(grey.U(32, 24) - 128), 3);
    EXPECT_LE(std::abs(grey.V(32, 24) - 128), 3);
    slice->setSaturation(0);
    EXPECT_TRUE(nearYuv(render(), 32, 24, colour));
}

TEST_F(VideoSliceTest, MediaTimeIsClampedToTheClip) {
    // The clip lasts 2000 ms; a slice reaching past its end shows the last frame there, and one whose offset
    // is beyond it never asks before 0.
    const FrameClip& clip = FrameClip::instance();
    auto slice = add(videoSlice(clip.path(), 0, 3000, 1500));
    refreshAt(2900);
    EXPECT_TRUE(nearYuv(render(), 32, 24, clip.yuvOf(FrameClip::kFrames - 1)));
    const std::vector<embedder::Value> reads = host().callsOf("readVideoFrame");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().asMap().at("pts").asInt(), 2000) << "the media's length in ms";
    EXPECT_EQ(reads.back().asMap().at("format").asInt(), VideoDecoder::kFormatYuv420p);
}

TEST_F(VideoSliceTest, OffScreenItKeepsNeitherDecoderNorPictureAndCopiesKeepTheirSettings) {
    auto slice = add(videoSlice(FrameClip::instance().path(), 0, 1000, 300));
    refreshAt(500);
    ASSERT_TRUE(slice->holdsVideoDecoder());
    EXPECT_EQ(openMediaDecoders(), 1);

    slice->setVolume(200);
    EXPECT_EQ(slice->volume(), 128);
    slice->setVolume(-5);
    EXPECT_EQ(slice->volume(), 0);
    slice->setVolume(77);
    slice->setMute(true);
    slice->setTranslucent(100);
    slice->setSaturation(-20);
    slice->setCropRect(QRectF(8, 8, 32, 24));
    slice->gsItem()->setPos({5, -3});
    const std::int32_t zBefore = slice->z();
    const auto copy = std::static_pointer_cast<EditVideoSlice>(slice->copy());
    EXPECT_EQ(copy->offset(), 300);
    EXPECT_EQ(copy->volume(), 77);
    EXPECT_TRUE(copy->mute());
    EXPECT_EQ(copy->translucent(), 100);
    EXPECT_EQ(copy->saturation(), -20);
    EXPECT_EQ(copy->cropRect(), QRectF(8, 8, 32, 24));
    EXPECT_EQ(copy->gsItem()->pos(), (nimbic::Offset{5, -3}));
    EXPECT_GT(copy->z(), zBefore) << "a copy stacks above the earlier video slices";
    EXPECT_TRUE(copy->uuid().isEmpty());
    EXPECT_EQ(copy->name(), QStringLiteral("frames.mp4"));
    EXPECT_EQ(copy->constantData(), slice->constantData());

    refreshAt(1500);
    EXPECT_FALSE(slice->holdsVideoDecoder());
    EXPECT_EQ(openMediaDecoders(), 0) << "the cursor left the slice: its decoder is closed";
    EXPECT_TRUE(blackAt(render(), 32, 24));
    // Back inside, a new decoder serves the picture again (whole and opaque).
    slice->setTranslucent(255);
    slice->setSaturation(0);
    slice->setCropRect(QRectF(0, 0, 64, 48));
    refreshAt(400);
    EXPECT_TRUE(nearYuv(render(), 32, 24, FrameClip::instance().yuvOf(frameAt(700))));
}

TEST_F(VideoSliceTest, ReadsItsSoundInWindowsCutToTheSlice) {
    auto slice = add(videoSlice(FrameClip::instance().path(), 1000, 1000, 200));
    // A 100 ms window starting 25 ms before the slice reads 70 ms from the offset.
    const std::optional<AudioSamples> early =
        await<std::optional<AudioSamples>>([&] { return slice->readAudioSamples(975, 100); });
    ASSERT_TRUE(early);
    EXPECT_EQ(early->size(), 70u * 44100 / 1000 * 4);
    const std::vector<embedder::Value> reads = host().callsOf("readAudioSamples");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].asMap().at("pts").asInt(), 200);
    EXPECT_EQ(reads[0].asMap().at("duration").asInt(), 70);
    EXPECT_TRUE(slice->holdsAudioDecoder());
    // A window past the slice answers nothing and closes the decoder.
    EXPECT_FALSE(await<std::optional<AudioSamples>>([&] { return slice->readAudioSamples(2000, 20); }));
    EXPECT_FALSE(slice->holdsAudioDecoder());
    EXPECT_EQ(openMediaDecoders(), 0);
    slice->setMute(true);  // muting is the mixer's business: the samples are still read
    EXPECT_TRUE(await<std::optional<AudioSamples>>([&] { return slice->readAudioSamples(1500, 20); }));
    awaitVoid([&] { return slice->closeDecoder(); });
    EXPECT_EQ(openMediaDecoders(), 0);
}

// --- a file that is gone -----------------------------------------------------------------------------------

TEST_F(VideoSliceTest, AFileThatIsGoneLeavesTheSliceInPlaceShownAsMissing) {
    const std::string path = (folder_.path() / "gone.mp4").string();
    std::filesystem::copy_file(FrameClip::instance().path(), path);
    auto present = add(videoSlice(path, 0, 1000));
    refreshAt(100);
    EXPECT_TRUE(nearYuv(render(), 32, 24, FrameClip::instance().yuvOf(frameAt(100))));
    std::filesystem::remove(path);

    // The slice made before the file went keeps what it shows; reading on shows no error and loses nothing.
    refreshAt(2000);
    refreshAt(700);
    EXPECT_EQ(track(EditTrackType::video)->slices().size(), 1u);
    EXPECT_TRUE(await<bool>([&]() -> embedder::Task<bool> {
        co_await present->readAudioSamples(500, 20);
        co_return true;
    }));

    // One made now (a project opened after the file went): no media information, a 0 x 0 item outside the
    // scene, no reads, no sound; it stays on its track.
    // (The decoding library keeps what it probed for the process's life, so a file that was probed before it
    // went still probes: this one never was.)
    const std::string neverSeen = (folder_.path() / "never.mp4").string();
    EXPECT_FALSE(probe(neverSeen));
    auto missing =
        std::make_shared<EditVideoSlice>(1000, std::nullopt, QString::fromStdString(neverSeen), 1000);
    add(missing);
    EXPECT_FALSE(missing->isExists());
    EXPECT_EQ(missing->gsItem()->size(), (nimbic::Size{0, 0}));
    EXPECT_EQ(missing->name(), QStringLiteral("never.mp4"));
    bool inScene = false;
    for (const nimbic::GsItem& item : project().gsScene().items())
        inScene = inScene || item.handle() == missing->gsItem()->handle();
    EXPECT_FALSE(inScene);
    const std::size_t readsBefore = host().callsOf("createVideoDecoder").size();
    refreshAt(1500);
    EXPECT_FALSE(missing->holdsVideoDecoder());
    EXPECT_EQ(host().callsOf("createVideoDecoder").size(), readsBefore);
    EXPECT_FALSE(await<std::optional<AudioSamples>>([&] { return missing->readAudioSamples(1500, 20); }));
    EXPECT_EQ(track(EditTrackType::video)->slices().size(), 2u);
}

// --- still pictures
// ------------------------------------------------------------------------------------------

// Four flat quadrants: red, green (top), blue, white (bottom).
std::shared_ptr<const RgbaImage> quadrants(std::int32_t width, std::int32_t height) {
    auto image = std::make_shared<RgbaImage>(RgbaImage{width, height, {}});
    image->pixels.resize(static_cast<std::size_t>(width) * height * 4);
    const std::array<std::array<std::uint8_t, 3>, 4> colours = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const auto& c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            std::uint8_t* pixel = &image->pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            pixel[0] = c[0];
            pixel[1] = c[1];
            pixel[2] = c[2];
            pixel[3] = 255;
        }
    return image;
}

TEST_F(VideoSliceTest, AStillPictureFillsItsItemWithItsCropAndOpacity) {
    auto slice =
        add(std::make_shared<EditImageSlice>(5000, quadrants(128, 96), QStringLiteral("/m/q.png"), 0));
    slice->gsItem()->setSize({kSceneWidth, kSceneHeight});
    refreshAt(0);
    Nv12Picture picture = render();
    EXPECT_TRUE(nearRgb(picture, 16, 12, 255, 0, 0));
    EXPECT_TRUE(nearRgb(picture, 48, 12, 0, 255, 0));
    EXPECT_TRUE(nearRgb(picture, 16, 36, 0, 0, 255));
    EXPECT_TRUE(nearRgb(picture, 48, 36, 255, 255, 255));

    // The crop editor's choice: the bottom right quadrant fills the item.
    slice->setCropRect(QRectF(QPointF(64, 48), QPointF(128, 96)));
    picture = render();
    EXPECT_TRUE(nearRgb(picture, 4, 4, 255, 255, 255));
    EXPECT_TRUE(nearRgb(picture, 60, 44, 255, 255, 255));
    // The right half, with its item keeping that shape: two quadrants side by side in the middle half.
    slice->setCropRect(QRectF(QPointF(64, 0), QPointF(128, 96)));
    slice->gsItem()->setSize({32, 48});
    picture = render();
    EXPECT_TRUE(nearRgb(picture, 32, 12, 0, 255, 0));
    EXPECT_TRUE(nearRgb(picture, 32, 36, 255, 255, 255));
    EXPECT_TRUE(blackAt(picture, 8, 24)) << "outside the item";

    slice->setTranslucent(0);
    EXPECT_TRUE(blackAt(render(), 32, 12)) << "fully transparent";
    slice->setTranslucent(255);
    refreshAt(5000);
    EXPECT_TRUE(blackAt(render(), 32, 12)) << "hidden after its span";

    // A file that did not decode gives a slice without picture: nothing drawn, nothing held.
    auto undecoded =
        add(std::make_shared<EditImageSlice>(5000, nullptr, QStringLiteral("/m/broken.png"), 5000));
    refreshAt(6000);
    EXPECT_EQ(undecoded->gsItem()->size(), (nimbic::Size{0, 0}));
    EXPECT_TRUE(blackAt(render(), 32, 24));
    EXPECT_EQ(std::static_pointer_cast<EditImageSlice>(undecoded->copy())->path(),
              QStringLiteral("/m/broken.png"));
}

// The picture goes up when a read first finds the slice under the cursor: a slice added away from the
// cursor, and its copy, show their picture once the cursor reaches them.
TEST_F(VideoSliceTest, AStillPictureAddedAwayFromTheCursorShowsWhenTheCursorArrives) {
    refreshAt(0);
    auto slice =
        add(std::make_shared<EditImageSlice>(2000, quadrants(64, 48), QStringLiteral("/m/q.png"), 5000));
    slice->gsItem()->setSize({kSceneWidth, kSceneHeight});
    EXPECT_TRUE(blackAt(render(), 16, 12));
    // A refresh may skip its frame read away from its span, not inside it before the upload.
    onLoop([&] {
        EXPECT_FALSE(slice->framePending(0));
        EXPECT_TRUE(slice->framePending(6000));
    });
    refreshAt(6000);
    EXPECT_TRUE(nearRgb(render(), 16, 12, 255, 0, 0));
    onLoop([&] { EXPECT_FALSE(slice->framePending(6000)); });

    std::shared_ptr<EditImageSlice> copy;
    onLoop([&] {
        copy = std::static_pointer_cast<EditImageSlice>(slice->copy());
        copy->setStart(8000);
    });
    add(copy);
    refreshAt(8500);
    const Nv12Picture picture = render();
    EXPECT_TRUE(nearRgb(picture, 48, 36, 255, 255, 255));
    EXPECT_TRUE(nearRgb(picture, 48, 12, 0, 255, 0));
}

}  // namespace
