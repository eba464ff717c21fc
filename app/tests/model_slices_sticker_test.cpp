// Sticker slices on the real host services and the real media core: the animation positions a Lottie sticker
// asks for and the GIF pictures a GIF sticker shows at a table of cursor times (looping past one loop, not at
// its own end), the first picture asked for at once, decoders closed outside the sticker, opening a sticker
// read from a project file, copies, and files that are missing.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "drawable/edit_gif_slice.h"
#include "drawable/edit_svg_slice.h"
#include "model_slices_support.h"
#include "nimbic/gs_item.h"

namespace {

using namespace slicetest;

// Runs while the program's globals are set up, before main starts the tests, because GoogleTest
// needs its global environments registered by then. The comma expression is there to turn a void
// call into a value a global can hold.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// Writes both source files afresh for each test into the fixture's own temporary folder, so no
// test depends on what another left behind.
class StickerTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        // A skip inside the base SetUp only returns from that function. Without this check the
        // media files would still be made for a test that is not going to run.
        if (IsSkipped()) return;
        // 32 x 32, 2000 ms (61 frames at 30 fps, of which the renderer counts 60 as the length), one green
        // square filling it.
        lottiePath_ = (folder_.path() / "square.json").string();
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before a test opens it.
        std::ofstream(lottiePath_)
            << R"({"v":"5.5.2","fr":30,"ip":0,"op":61,"w":32,"h":32,"layers":[{"ty":4,"ind":1,"ip":0,"op":61,)"
               R"("st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},)"
               R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"shapes":[{"ty":"rc","d":1,)"
               R"("s":{"a":0,"k":[32,32]},"p":{"a":0,"k":[16,16]},"r":{"a":0,"k":0}},)"
               R"({"ty":"fl","c":{"a":0,"k":[0,1,0,1]},"o":{"a":0,"k":100}}]}]})";
        // 32 x 32, three pictures of 100 ms each: red, green, blue (252, 252 and 255 in the GIF's palette).
        gifPath_ = (folder_.path() / "lights.gif").string();
        // The result is kept rather than asserted, so the Lottie tests still run where ffmpeg
        // cannot make the GIF. At 10 pictures a second, 0.3 s gives N = 0, 1 and 2, and each
        // channel's expression is 255 for just one of them.
        gifMade_ =
            clients_test::ffmpeg({"-f", "lavfi", "-i",
                                  "color=c=black:s=32x32:r=10:d=0.3,format=rgb24,"
                                  "geq=r='if(lt(N,1),255,0)':g='if(eq(N,1),255,0)':b='if(gt(N,1),255,0)'",
                                  "-pix_fmt", "rgb8", gifPath_});
    }

    // The three numbers are length in milliseconds, width and height. They must match the JSON
    // that SetUp writes: 60 counted frames at 30 fps make 2000 ms.
    EditGifSlice::Sticker lottie() const {
        return {QString::fromStdString(lottiePath_), QStringLiteral("square"), 2000, 32, 32};
    }
    EditGifSlice::Sticker gif() const {
        return {QString::fromStdString(gifPath_), QStringLiteral("lights"), 300, 32, 32};
    }

    std::string lottiePath_;
    std::string gifPath_;
    bool gifMade_ = false;
};

// --- Lottie positions
// ----------------------------------------------------------------------------------------

struct PositionCase {
    std::int64_t cursor;
    // Share of the animation's length, from 0 to 1. A negative value marks a cursor outside the
    // slice, where no read is expected. Cursor 3001, for instance, is slice time 2001, which wraps
    // to 1, and 1 / 2000 = 0.0005.
    double position;
};
// A 2000 ms animation on a 5000 ms slice at 1000 with offset 0: slice times 0, 1000 and 4500 (4500 mod 2000 =
// 500); the loop's own end shows its last picture, one millisecond later the loop starts again.
const PositionCase kPositions[] = {{1000, 0.0}, {2000, 0.5},    {5500, 0.25},
                                   {3000, 1.0}, {3001, 0.0005}, {900, -1}};

TEST_F(StickerTest, ALottieStickerAsksForThePositionOfEachCursorTime) {
    auto sticker = make<EditSvgSlice>(5000, 1000, lottie());
    // The sticker is on no track yet and no cursor has been set, so this read can only come from
    // its construction.
    ASSERT_TRUE(runUntil([&] { return host().callsOf("readLottieFrame").size() == 1; }))
        << "the first picture is asked for at once";
    EXPECT_EQ(host().callsOf("readLottieFrame")[0].asMap().at("pos").asDouble(), 0.0);
    EXPECT_EQ(sticker->gsItem()->size(), (nimbic::Size{32, 32}));
    add(sticker);
    for (const PositionCase& step : kPositions) {
        SCOPED_TRACE(::testing::Message() << "cursor " << step.cursor);
        // Counted before the cursor moves, so that each visible step must bring a read of its own.
        // The step at 900 comes last on purpose: a decoder is open by then, and leaving the slice
        // has to close it.
        const std::size_t before = host().callsOf("readLottieFrame").size();
        refreshAt(step.cursor);
        const std::vector<embedder::Value> reads = host().callsOf("readLottieFrame");
        if (step.position < 0) {
            EXPECT_EQ(reads.size(), before) << "outside the sticker nothing is read";
            EXPECT_FALSE(sticker->holdsDecoder());
            EXPECT_EQ(openLottieDecoders(), 0);
            EXPECT_TRUE(blackAt(render(), 32, 24));
            continue;
        }
        ASSERT_GT(reads.size(), before);
        EXPECT_DOUBLE_EQ(reads.back().asMap().at("pos").asDouble(), step.position);
        EXPECT_EQ(openLottieDecoders(), 1);
        EXPECT_TRUE(nearRgb(render(), 32, 24, 0, 255, 0))
            << "the animation's green square, as bgra_crop draws it";
    }
}

TEST_F(StickerTest, OffsetsNeverGoBelowZeroAndCopiesKeepTheSticker) {
    // The negative offset goes in through the constructor here and through the setter below, as
    // both ways must stop at 0.
    auto sticker = make<EditSvgSlice>(4000, 0, lottie(), -300);
    EXPECT_EQ(sticker->offset(), 0);
    sticker->setOffset(-5);
    EXPECT_EQ(sticker->offset(), 0);
    sticker->setOffset(250);
    sticker->setTranslucent(128);
    // Differs from the 32 x 32 source, so the copy passes only if it takes the size from the scene
    // item and not from the file.
    sticker->gsItem()->setSize({50, 40});
    std::shared_ptr<EditSlice> copy;
    // Copying builds a new sticker, whose first read needs a running loop to answer on.
    onLoop([&] { copy = sticker->copy(); });
    const auto svg = std::dynamic_pointer_cast<EditSvgSlice>(copy);
    ASSERT_TRUE(svg) << "a Lottie sticker's copy is a Lottie sticker";
    EXPECT_EQ(svg->offset(), 250);
    EXPECT_EQ(svg->sourceDuration(), 2000);
    EXPECT_EQ(svg->translucent(), 128);
    EXPECT_EQ(svg->gsItem()->size(), (nimbic::Size{50, 40}));
    EXPECT_GT(svg->z(), sticker->z());
    EXPECT_EQ(svg->type(), EditSliceType::image);
    auto gifSticker = make<EditGifSlice>(1000, 0, gif(), -1);
    EXPECT_EQ(gifSticker->offset(), 0);
    std::shared_ptr<EditSlice> gifCopy;
    onLoop([&] { gifCopy = gifSticker->copy(); });
    EXPECT_EQ(std::static_pointer_cast<EditGifSlice>(gifCopy)->sourceDuration(), 300);
    EXPECT_FALSE(std::dynamic_pointer_cast<EditSvgSlice>(gifCopy)) << "a GIF sticker's copy is a GIF sticker";
    // Gives the reads started by the four stickers time to end while the stickers still exist.
    settle();
}

// --- GIF pictures
// --------------------------------------------------------------------------------------------

struct PictureCase {
    std::int64_t cursor;
    // -1 marks a cursor outside the sticker. Otherwise it is cursor - 500 + 100, wrapped by the
    // 300 ms length: 1050 gives 650, which wraps to 50. Exactly 300 does not wrap and still shows
    // blue, while 701 gives 301 and wraps to 1. The end is exclusive, so 1500 already lies
    // outside.
    std::int64_t stickerTime;  // the time asked of the host
    std::array<int, 3> rgb;
};
// Pictures of 100 ms each; the sticker starts at 500 with offset 100.
const PictureCase kPictures[] = {{500, 100, {0, 255, 0}}, {400, -1, {}},           {590, 190, {0, 255, 0}},
                                 {600, 200, {0, 0, 255}}, {700, 300, {0, 0, 255}}, {701, 1, {255, 0, 0}},
                                 {1050, 50, {255, 0, 0}}, {560, 160, {0, 255, 0}}, {1500, -1, {}}};

TEST_F(StickerTest, AGifStickerShowsThePictureOfEachCursorTime) {
    SLICES_REQUIRE(gifMade_, "the ffmpeg command line could not make the GIF here");
    // Length 1000 and start 500 put the sticker at cursor times 500 to 1499; the last argument is
    // the offset.
    auto sticker = add(make<EditGifSlice>(1000, 500, gif(), 100));
    for (const PictureCase& step : kPictures) {
        SCOPED_TRACE(::testing::Message() << "cursor " << step.cursor);
        refreshAt(step.cursor);
        const Nv12Picture picture = render();
        if (step.stickerTime < 0) {
            EXPECT_FALSE(sticker->holdsDecoder());
            EXPECT_EQ(openMediaDecoders(), 0);
            EXPECT_TRUE(blackAt(picture, 32, 24));
            continue;
        }
        const std::vector<embedder::Value> reads = host().callsOf("readVideoFrame");
        ASSERT_FALSE(reads.empty());
        // The visible steps all have different times, so a read left over from the step before
        // cannot pass for this one.
        EXPECT_EQ(reads.back().asMap().at("pts").asInt(), step.stickerTime);
        EXPECT_EQ(reads.back().asMap().at("format").asInt(), VideoDecoder::kFormatRgba);
        // The default tolerance of nearRgb takes up the palette's 252 in place of 255.
        EXPECT_TRUE(nearRgb(picture, 32, 24, step.rgb[0], step.rgb[1], step.rgb[2]));
        EXPECT_TRUE(blackAt(picture, 8, 24)) << "outside the 32 x 32 sticker";
    }
}

// --- opening and missing files
// -------------------------------------------------------------------------------

TEST_F(StickerTest, OpeningAStickerFromAProjectFileFillsItsLengthAndSize) {
    // Length, width and height are 0, so the values checked after open() can only have come from
    // the file itself.
    auto lottieSticker =
        make<EditSvgSlice>(1000, 0, EditGifSlice::Sticker{lottie().path, QStringLiteral("s"), 0, 0, 0});
    EXPECT_FALSE(lottieSticker->isExists());
    awaitVoid([&] { return lottieSticker->open(); });
    EXPECT_EQ(lottieSticker->sourceDuration(), 2000);
    EXPECT_EQ(lottieSticker->width(), 32);
    EXPECT_EQ(lottieSticker->height(), 32);
    EXPECT_TRUE(lottieSticker->isExists());
    EXPECT_EQ(lottieSticker->originSize(), (nimbic::Size{32, 32}));
    EXPECT_EQ(lottieSticker->constantData()[0], 32) << "the buffers know the new size";
    // Lets decoder calls still under way reach the host, since the count below is taken from the
    // calls it received.
    settle();
    EXPECT_EQ(openLottieDecoders(), 1) << "only the sticker's own reading decoder; open() closed its own";

    // A plain condition instead of a skip, so the Lottie half above still counts as a passed test
    // without ffmpeg.
    if (gifMade_) {
        auto gifSticker =
            make<EditGifSlice>(1000, 0, EditGifSlice::Sticker{gif().path, QStringLiteral("g"), 0, 0, 0});
        awaitVoid([&] { return gifSticker->open(); });
        EXPECT_EQ(gifSticker->sourceDuration(), 300);
        EXPECT_EQ(gifSticker->width(), 32);
        EXPECT_EQ(gifSticker->height(), 32);
        EXPECT_TRUE(gifSticker->isExists());
    }
    settle();
}

TEST_F(StickerTest, MissingStickerFilesLeaveTheStickersOnTheirTrackUnseen) {
    const QString gone = QString::fromStdString((folder_.path() / "gone.json").string());
    // Length and size are given although the file is gone, so the failure shows up at the decoder,
    // not through an empty size as with the stickers further down.
    auto lottieSticker =
        add(make<EditSvgSlice>(1000, 0, EditGifSlice::Sticker{gone, QStringLiteral("x"), 2000, 32, 32}));
    refreshAt(500);
    EXPECT_TRUE(lottieSticker->holdsDecoder()) << "a decoder that did not open stays until closed";
    EXPECT_TRUE(host().callsOf("readLottieFrame").empty()) << "and nothing is read through it";
    EXPECT_TRUE(blackAt(render(), 32, 24));
    // Past the sticker's end at 1000, which is what makes it let go of the decoder that never
    // opened.
    refreshAt(1500);
    EXPECT_FALSE(lottieSticker->holdsDecoder());

    auto fromFile = make<EditSvgSlice>(1000, 2000, EditGifSlice::Sticker{gone, QStringLiteral("y"), 0, 0, 0});
    // Opening a missing file must come to a normal end: the length and size stay unfilled and the
    // sticker reports that it does not exist.
    awaitVoid([&] { return fromFile->open(); });
    EXPECT_FALSE(fromFile->isExists());
    add(fromFile);
    const QString goneGif = QString::fromStdString((folder_.path() / "gone.gif").string());
    auto gifSticker =
        make<EditGifSlice>(1000, 2000, EditGifSlice::Sticker{goneGif, QStringLiteral("z"), 0, 0, 0});
    awaitVoid([&] { return gifSticker->open(); });
    EXPECT_FALSE(gifSticker->isExists());
    add(gifSticker);
    // Scene items are compared by handle. The casts give both stickers one common pointer type,
    // which the braced list needs.
    for (const auto& sticker :
         {std::static_pointer_cast<EditSlice>(fromFile), std::static_pointer_cast<EditSlice>(gifSticker)})
        for (const nimbic::GsItem& item : project().gsScene().items())
            EXPECT_NE(item.handle(), sticker->gsItem()->handle())
                << "a sticker of length or size 0 stays out of the scene";
    // Within the times given to the two stickers that could not be opened, so the refresh has to
    // cope with them. All three stay on the image track, and the picture stays black.
    refreshAt(2500);
    EXPECT_EQ(track(EditTrackType::image)->slices().size(), 3u);
    EXPECT_TRUE(blackAt(render(), 32, 24));
}

}  // namespace
