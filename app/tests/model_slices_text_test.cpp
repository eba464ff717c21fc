// The text slice on the real media core with the GUI thread's own text painter: its first item and picture on
// the GUI thread, the texture the scene draws (read back through a raw output and compared with the painter's
// picture), the per-thread wrap width and GUI-thread mark (a slice made on another thread neither measures
// nor draws), the measuring rule, overlapping renders, and copies.
#include <gtest/gtest.h>

#include <coroutine>
#include <limits>
#include <thread>

#include "drawable/edit_text_slice.h"
#include "model_slices_support.h"
#include "nimbic/gs_item.h"
#include "nimbic/nimbic.h"

namespace {

using namespace slicetest;

// Checks how a text slice measures, draws and copies itself, mostly with a real painter whose
// output is compared pixel by pixel with the rendered scene. The ordinary path is to reset the
// scene, make a slice (which starts its own first render), add it, move the cursor and read the
// scene back. The canvas width set by the reset and the active rasterizer both shape what a new
// slice does, so they must be in place before it is made. The overlap case swaps in a painter that
// parks each request until told to go on. The comma expression here runs the environment
// registration during static initialization.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

const EditTextSlice::Style kWhite{QStringLiteral("DejaVu Sans"), 36, 0xFFFFFFFF, false, false, false, false};

// The GUI thread's painter with its answers held until the test lets them go, newest first: renders that
// overlap.
class HeldPainter : public TextRasterizer {
  public:
    // The request is taken by value, so it lives in the coroutine frame while the call is parked.
    embedder::Task<std::optional<TextPicture>> drawText(TextRasterRequest request) override {
        co_await Hold{*this};
        co_return co_await painter_.drawText(std::move(request));
    }
    // Measuring is not held back, so a slice can size itself while its drawing still waits.
    std::optional<TextSize> measureText(const TextMeasureRequest& request) const override {
        return painter_.measureText(request);
    }
    std::size_t held() const { return held_.size(); }
    // The member list is emptied before anything resumes, so a resumed coroutine that asks for
    // another drawing joins a fresh list and leaves the loop's iterators valid.
    void releaseNewestFirst() {
        std::vector<std::coroutine_handle<>> held = std::exchange(held_, {});
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            it->resume();
    }

  private:
    // Suspends unconditionally and stores only the bare handle. A resumed call goes on to use
    // painter_, so the HeldPainter must outlive every call it has parked.
    struct Hold {
        HeldPainter& painter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { painter.held_.push_back(handle); }
        void await_resume() const noexcept {}
    };
    LocalTextPainter painter_;
    std::vector<std::coroutine_handle<>> held_;
};

class TextSliceTest : public SliceTest {};

TEST_F(TextSliceTest, OnTheGuiThreadTheSubtitleMeasuresItselfAndItsTextureIsThePaintersPicture) {
    project().resetScene(512, 128);
    EXPECT_EQ(EditTextSlice::maxWidth(), 512) << "the canvas width is this thread's wrap width";
    auto slice = make<EditTextSlice>(
        5000, 0, QStringLiteral("template"), kWhite,
        EditTextSlice::Options{QStringLiteral("Cutloom"), 255, 0xFF0000FF});  // opaque blue ground
    EXPECT_EQ(slice->measuredSize(), (nimbic::Size{500, 100})) << "a short text gets the 500 x 100 floor";
    EXPECT_EQ(slice->gsItem()->size(), (nimbic::Size{500, 100}));
    // The slice has not been added or refreshed yet, so this picture can only come from the render
    // started by its construction.
    ASSERT_TRUE(slice->image()) << "drawn at once on the GUI thread";
    EXPECT_EQ(slice->image()->width, 500);
    EXPECT_EQ(slice->image()->height, 100);
    EXPECT_FALSE(slice->updating());
    EXPECT_EQ(slice->originSize(), (nimbic::Size{500, 100}));
    EXPECT_EQ(slice->rasterRequest({500, 100}).fontSize, 48) << "36 x the density 4/3";
    // Integer division strips the place within the band: any z from 2,000,000 to 2,999,999 passes.
    EXPECT_EQ(slice->z() / 1'000'000, 2) << "the text band";

    add(slice);
    refreshAt(100);
    const Nv12Picture picture = render();
    // The reference is painted afresh from the slice's own request rather than taken from its
    // stored image.
    const QImage painted =
        LocalTextPainter::paint(slice->rasterRequest({500, 100})).convertToFormat(QImage::Format_RGBA8888);
    // The item (500 x 100) sits in the middle of the 512 x 128 scene: compare it with the painter's picture.
    int compared = 0, differing = 0, inked = 0;
    // Every second pixel inside a 2-pixel margin gives 48 rows of 248 samples, 11,904 in all, so
    // the limit below allows fewer than 119 to differ.
    for (int y = 2; y < 98; y += 2)
        for (int x = 2; x < 498; x += 2) {
            const QColor c = painted.pixelColor(x, y);
            const Yuv expected = clients_test::bt709(c.red(), c.green(), c.blue());
            // Centring puts the item at ((512 - 500) / 2, (128 - 100) / 2) = (6, 14), so its pixel
            // (2, 2) is read at (8, 16). Only luma is compared, as NV12 keeps chroma at half
            // resolution.
            const int Y = picture.Y(static_cast<std::uint32_t>(x + 6), static_cast<std::uint32_t>(y + 14));
            ++compared;
            if (std::abs(Y - expected.y) > 12) ++differing;
            // The ground has no red or green, so this counts text alone and keeps two blank
            // pictures from passing as a match.
            if (c.red() > 200 && c.green() > 200) ++inked;
        }
    EXPECT_GT(inked, 100) << "the picture holds white text";
    EXPECT_LT(differing, compared / 100) << "the scene shows the painter's picture";
    EXPECT_TRUE(nearRgb(picture, 8, 16, 0, 0, 255)) << "the blue ground";
    EXPECT_TRUE(blackAt(picture, 2, 2)) << "outside the item";
}

TEST_F(TextSliceTest, MeasuringTakesTheWidestStyleAndAddsTheSlantOnlyForItalic) {
    const nimbic::Size plain =
        EditTextSlice::measureSize(QStringLiteral("Subtitle text"), QStringLiteral("DejaVu Sans"), false, 40);
    const nimbic::Size slanted =
        EditTextSlice::measureSize(QStringLiteral("Subtitle text"), QStringLiteral("DejaVu Sans"), true, 40);
    EXPECT_GT(plain.width, 0);
    // At size 40 the slant adds 0.8 x 40 = 32 to the width and nothing to the height.
    EXPECT_DOUBLE_EQ(slanted.width, plain.width + 0.8 * 40);
    EXPECT_DOUBLE_EQ(slanted.height, plain.height);
    // A long, large subtitle is measured beyond the floor.
    auto wide = make<EditTextSlice>(
        5000, 0, QStringLiteral("t"),
        EditTextSlice::Style{QStringLiteral("DejaVu Sans"), 60, 0xFFFFFFFF, true, false, false, false},
        EditTextSlice::Options{QStringLiteral("A subtitle long enough to measure")});
    // Style size 60 times the density 4/3 is the 80 measured here, and the text is the one from
    // the options, not the constructor's "t".
    const nimbic::Size measured = EditTextSlice::measureSize(
        QStringLiteral("A subtitle long enough to measure"), QStringLiteral("DejaVu Sans"), false, 80);
    EXPECT_GT(measured.width, 500);
    // The width is already past its floor of 500, so only the height may still need raising to
    // 100.
    EXPECT_EQ(wide->measuredSize(), (nimbic::Size{measured.width, std::max(measured.height, 100.0)}));
}

TEST_F(TextSliceTest, WrapWidthAndGuiThreadMarkArePerThread) {
    project().resetScene(1920, 1080);
    EXPECT_EQ(EditTextSlice::maxWidth(), 1920);
    project().resetScene(64, 64);
    EXPECT_EQ(EditTextSlice::maxWidth(), 1920) << "a canvas of 80 or less leaves the wrap width";

    // Another thread with its own binding of the media core: no text engine, no mark, no rasterizer.
    double otherWrap = 0;
    // These flags start at the opposite of what is expected, so a value the thread failed to write
    // shows up as a failure.
    bool otherMarked = true;
    nimbic::Size otherItem, otherMeasured;
    bool otherPicture = true, renderEnded = false;
    // Results leave through captured locals and are checked only after join, which orders the
    // thread's writes before the reads.
    std::thread([&] {
        clients_test::bindMediaCoreCounted();
        otherWrap = EditTextSlice::maxWidth();
        otherMarked = isUiThread();
        {
            EditTextSlice slice(
                5000, 0, QStringLiteral("t"), kWhite,
                EditTextSlice::Options{QStringLiteral("a long subtitle that would measure wide")});
            otherItem = slice.gsItem()->size();
            otherMeasured = slice.measuredSize();
            // The task is kept so that it can be asked whether it ran to its end without
            // suspending.
            embedder::Task<void> render = slice.updateImage();  // no rasterizer here: nothing to wait for
            renderEnded = render.done();
            otherPicture = slice.image().has_value();
        }
    }).join();
    // The scene resets above set the width for their own thread only, so this one still has the
    // unlimited default.
    EXPECT_EQ(otherWrap, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(otherMarked);
    EXPECT_EQ(otherItem, (nimbic::Size{500, 100}));
    EXPECT_EQ(otherMeasured, (nimbic::Size{500, 100}));
    EXPECT_TRUE(renderEnded);
    EXPECT_FALSE(otherPicture);
    EXPECT_TRUE(isUiThread());
}

TEST_F(TextSliceTest, OfOverlappingRendersTheOneStartedLastStays) {
    // Declared before the scope and the slice, so the painter is destroyed after both.
    HeldPainter held;
    const TextRasterizer::Scope scope(held);
    auto slice = make<EditTextSlice>(5000, 0, QStringLiteral("t"), kWhite);
    EXPECT_EQ(held.held(), 1u);
    EXPECT_TRUE(slice->updating());
    slice->gsItem()->setSize({600, 120});
    // Starts the second render at 600 x 120 while the first is still parked with the old size.
    onLoop([&] { slice->updateImage().detach(); });
    ASSERT_EQ(held.held(), 2u);
    EXPECT_EQ(slice->originSize(), (nimbic::Size{600, 120}))
        << "the size the running render was started with";
    // The 600 x 120 render finishes first and the older one after it, so keeping whichever arrives
    // last would leave the wrong picture.
    onLoop([&] { held.releaseNewestFirst(); });
    ASSERT_TRUE(slice->image());
    EXPECT_EQ(slice->image()->width, 600) << "the older 500 x 100 picture arrived last and was dropped";
    EXPECT_FALSE(slice->updating());
    EXPECT_EQ(slice->originSize(), (nimbic::Size{600, 120}));
}

TEST_F(TextSliceTest, ACopyKeepsTheStackingPlaceAndTheStyleButNotCropOrAdjustments) {
    auto slice = make<EditTextSlice>(3000, 1000, QStringLiteral("template"), kWhite,
                                     EditTextSlice::Options{QStringLiteral("words")});
    // The numbers set here all differ, so a copy that mixed up two fields would be caught.
    slice->setTextAlpha(128);
    slice->setEnableBorder(true);
    slice->setBorderWidth(6);
    slice->setBorderColor(0xFF00FF00);
    slice->setEnableOutline(true);
    slice->setOutlineWidth(3);
    slice->setOutlineAlpha(90);
    slice->setOutlineColor(0xFFFF0000);
    slice->setTranslucent(60);
    slice->setContrast(20);
    slice->setCropRect(QRectF(0, 0, 100, 50));
    slice->gsItem()->setPos({12, -7});
    slice->gsItem()->setSize({640, 140});
    std::shared_ptr<EditSlice> copied;
    onLoop([&] { copied = slice->copy(); });
    const auto copy = std::static_pointer_cast<EditTextSlice>(copied);
    // Unlike a video slice, whose copy goes above the original, a text copy shares its z.
    EXPECT_EQ(copy->z(), slice->z());
    EXPECT_EQ(copy->contextText(), QStringLiteral("words"));
    EXPECT_EQ(copy->textAlpha(), 128);
    EXPECT_TRUE(copy->enableBorder());
    EXPECT_EQ(copy->borderWidth(), 6);
    EXPECT_EQ(copy->borderColor(), 0xFF00FF00u);
    EXPECT_TRUE(copy->enableOutline());
    EXPECT_EQ(copy->outlineWidth(), 3);
    EXPECT_EQ(copy->outlineAlpha(), 90);
    EXPECT_EQ(copy->outlineColor(), 0xFFFF0000u);
    EXPECT_EQ(copy->translucent(), 60);
    EXPECT_EQ(copy->contrast(), 0) << "adjustments are not copied";
    EXPECT_NE(copy->cropRect(), slice->cropRect()) << "nor is the crop";
    EXPECT_EQ(copy->gsItem()->pos(), (nimbic::Offset{12, -7}));
    ASSERT_TRUE(copy->image());
    EXPECT_EQ(copy->image()->width, 640) << "drawn at the copied item's size";
    // Both sides get the same arbitrary size, so any difference must come from the text, style or
    // settings.
    EXPECT_EQ(copy->rasterRequest({1, 1}), slice->rasterRequest({1, 1}));
}

}  // namespace
