// The timeline canvas rendered offscreen and probed pixel by pixel: each layer in its colours and order, the
// frame of a selected slice near the left edge, the cursor, the dashed snap guide, the culling counts, builds
// on the notifiers (with their waveform requests), and the facts the model's slice kinds give.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_video_slice.h"
#include "embeded_plugin/media_info.h"
#include "ui/widget/track/canvas/model_slice_facts_source.h"
#include "ui/widget/track/canvas/selected_box_painter.h"
#include "ui/widget/track/canvas/timeline_widget.h"
#include "ui/widget/track/logic/timeline_overlay.h"
#include "ui/widget/track/painter/edit_slice_painter.h"
#include "ui/widget/track/painter/slice_painter_set.h"
#include "ui/widget/track/painter/video_thumbnail_manager.h"
#include "ui_timeline_support.h"

namespace cutloom {
namespace {

using namespace timelinetest;
using namespace std::chrono_literals;
using tracklogictest::kindSlice;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

const QColor kRowLine(0xF1, 0xF1, 0xF1);
const QColor kLeftEdge(0xA0, 0xA0, 0xA0);
const QColor kPicture(0x80, 0xB7, 0xFA);
const QColor kText(0x96, 0xC4, 0x72);
const QColor kFrame(0xE6, 0x9A, 0x33);
const QColor kCursor(0xFF, 0x00, 0x00);
const QColor kGuide(0x80, 0x80, 0xFF);
const QColor kHandleOnWhite(0xFF, 0xFF, 0x5C);  // #FFFF34 at alpha 204 over white
const QColor kDropBoxOnWhite(0xFF, 0x7F, 0x7F);
const QColor kRubberBandOnWhite(0xDB, 0xEA, 0xF5);

// Rows at offset 0: video 0..40, image 40..74, music 74..108, audio 108..142, text 142..176.
constexpr double kPps = 25.6;

class CanvasTest : public WidgetFixture {
  protected:
    TimelineWidget& canvas(int width = 400, int height = 200) {
        TimelineWidget::Options options;
        options.painters = services();
        options.facts = &facts_;
        options.onTouchChanged = [this](bool pressed) { touches_.push_back(pressed); };
        canvas_ = new TimelineWidget(*project(), viewport_, std::move(options), &root_);
        canvas_->resize(width, height);
        return *canvas_;
    }
    QImage render(const std::string& name) {
        QImage image(canvas_->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            canvas_->paintLayers(painter);
        }
        saveForLooking(image, name);
        return image;
    }
    // A picture slice without thumbnail or name: its box is its fill alone.
    std::shared_ptr<tracklogictest::KindSlice> plain(const char* label, SliceKind kind, std::int64_t start,
                                                     std::int64_t duration) {
        auto slice = kindSlice(label, kind, start, duration);
        slice->facts.imageLoaded = true;
        return slice;
    }

    // Waits until no slice painter of the canvas is loading its thumbnail.
    bool thumbnailsLoaded() {
        const auto* painters = canvas_->findChild<SlicePainterSet*>();
        const auto loading = [painters] {
            return std::any_of(painters->painters().begin(), painters->painters().end(), [](auto* painter) {
                return painter->thumbnailManager().state() == ThumbnailState::loading;
            });
        };
        for (int round = 0; round < 1000 && loading(); ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !loading();
    }
    static int differingPixels(const QImage& a, const QImage& b) {
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
        return differing;
    }
    // A picture whose every pixel differs from its neighbours, so that a shifted or rescaled copy shows.
    static QImage gradient(QSize size) {
        QImage image(size, QImage::Format_RGBA8888);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y,
                                    QColor(x * 255 / size.width(), y * 255 / size.height(), (x * y) % 256));
        return image;
    }

    TimelineWidget* canvas_ = nullptr;
    std::vector<bool> touches_;
};

TEST_F(CanvasTest, PaintsTheBackgroundSlicesAndOverlayInTheirLayers) {
    auto image = put(EditTrackType::video, plain("image", SliceKind::image, 0, 8000));
    put(EditTrackType::image, plain("text", SliceKind::text, 2000, 4000));
    image->setSelected(true);
    canvas();
    const QImage picture = render("layers");

    // Background: the top line and the line below each row, the left edge.
    EXPECT_EQ(picture.pixelColor(300, 0), kRowLine);
    EXPECT_EQ(picture.pixelColor(300, 74), kRowLine);
    EXPECT_EQ(picture.pixelColor(300, 176), kRowLine);
    EXPECT_EQ(picture.pixelColor(0, 150), kLeftEdge);
    // The slices' fills inside their boxes (8 s = 204.8 px; the text from 51.2 to 153.6 on the image row).
    EXPECT_LE(distance(picture.pixelColor(100, 20), kPicture), 2);
    EXPECT_LE(distance(picture.pixelColor(100, 57), kText), 2);
    EXPECT_EQ(picture.pixelColor(260, 20), QColor(Qt::white));
    // The selected slice's frame along its top and its trim handle at its right end; the unselected one has
    // neither.
    EXPECT_GT(pixelsNear(picture, QRect(60, 0, 100, 3), kFrame, 40), 50);
    EXPECT_GT(pixelsNear(picture, QRect(205, 14, 7, 12), kHandleOnWhite, 30), 10);
    EXPECT_EQ(pixelsNear(picture, QRect(40, 41, 160, 33), kFrame, 40), 0);
    // No cursor at 0, no guide, band or drop box.
    EXPECT_EQ(pixelsNear(picture, picture.rect(), kCursor, 10), 0);
    EXPECT_EQ(pixelsNear(picture, picture.rect(), kGuide, 10), 0);
    EXPECT_EQ(canvas_->lastBuild().painted, 2u);
}

TEST_F(CanvasTest, SelectedSlicesLieAboveUnselectedOnesWhateverTheListOrder) {
    struct Case {
        bool firstSelected;
        QColor overlap;
    };
    for (const Case& c : {Case{true, kPicture}, Case{false, kText}}) {
        SCOPED_TRACE(c.firstSelected);
        auto first = put(EditTrackType::video, plain("first", SliceKind::image, 0, 6000));
        auto second = put(EditTrackType::video, plain("second", SliceKind::text, 2000, 6000));
        first->setSelected(c.firstSelected);
        second->setSelected(!c.firstSelected);
        canvas();
        const QImage picture = render(c.firstSelected ? "order_first_selected" : "order_second_selected");
        // Inside the overlap, away from the frames and handles.
        EXPECT_LE(distance(picture.pixelColor(100, 20), c.overlap), 2);
        track(EditTrackType::video)->removeSlice(*first);
        track(EditTrackType::video)->removeSlice(*second);
        delete canvas_;
    }
}

TEST_F(CanvasTest, FramesASelectedSliceUntilItsRightEdgeLeavesXOne) {
    struct Case {
        double rightEdge;  // canvas x of the slice's right end
        bool framed;
    };
    for (const Case& c : {Case{6, true}, Case{1.5, true}, Case{0.5, false}}) {
        SCOPED_TRACE(c.rightEdge);
        auto slice = put(EditTrackType::video, plain("left", SliceKind::image, 0, 10000));
        slice->setSelected(true);
        viewport_.setOffsetX(256 - c.rightEdge);  // the slice ends at 256 px of content
        canvas();
        const QImage picture = render("clip_" + std::to_string(c.rightEdge));
        // The right trim handle, a circle of radius 7 at the right edge.
        const int handle = pixelsNear(picture, QRect(1, 14, 12, 12), kHandleOnWhite, 30);
        EXPECT_EQ(handle > 0, c.framed) << handle;
        EXPECT_EQ(canvas_->lastBuild().painted, c.framed ? 1u : 0u);
        EXPECT_EQ(canvas_->lastBuild().culled, c.framed ? 0u : 1u);
        // The left edge line lies above everything.
        EXPECT_EQ(picture.pixelColor(0, 20), kLeftEdge);
        track(EditTrackType::video)->removeSlice(*slice);
        delete canvas_;
    }
}

TEST_F(CanvasTest, DrawsTheCursorOnlyAfterZero) {
    put(EditTrackType::video, plain("long", SliceKind::image, 0, 20000));
    canvas();
    for (const std::int64_t cursor : {0, 1000, 5000}) {
        SCOPED_TRACE(cursor);
        project()->setPreviewPts(cursor);
        const QImage picture = render("cursor_" + std::to_string(cursor));
        const int red = pixelsNear(picture, QRect(0, 0, 400, 200), kCursor, 10);
        if (cursor == 0) {
            EXPECT_EQ(red, 0);
        } else {
            // One column, full height (over slices and the empty rows alike).
            EXPECT_EQ(red, 200);
            const int x = static_cast<int>(std::lround(cursor * kPps / 1000));
            EXPECT_EQ(picture.pixelColor(x, 190), kCursor);
        }
    }
}

// Trim handles come from kept pictures where logical pixels are device pixels: at any fraction of a pixel
// they stand where a circle drawn in place stands, differing only by the blending's rounding.
TEST(TrimHandles, PicturesMatchACircleDrawnInPlaceAtEveryFraction) {
    const QColor ground(0x80, 0xB7, 0xFA);
    for (const double fraction : {0.0, 0.125, 0.3, 0.5, 0.77, 0.984}) {
        SCOPED_TRACE(fraction);
        TimelineOverlay overlay;
        const CanvasRect frame{20 + fraction, 10.9, 60 + fraction, 43.1};
        const double middle = frame.top + frame.height() / 2 + fraction;
        overlay.frames.push_back(SelectionFrame{frame, {frame.left, middle}, {frame.right, middle}});
        const TimelineView view{25.6, 0, 0, 100, 60};
        QImage pictured(100, 60, QImage::Format_ARGB32_Premultiplied);
        pictured.fill(ground);
        QImage drawn = pictured;
        {
            QPainter painter(&pictured);
            SelectedBoxPainter::paint(painter, overlay, view);
        }
        {
            QPainter painter(&drawn);
            SelectedBoxPainter::paint(painter, TimelineOverlay{}, view);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(0xE6, 0x9A, 0x33), TimelineOverlay::kFrameStroke));
            painter.drawRect(QRectF(QPointF(frame.left, frame.top), QPointF(frame.right, frame.bottom)));
            painter.setPen(QPen(QColor(0x35, 0x35, 0x1C), TimelineOverlay::kHandleStroke));
            painter.setBrush(QColor(0xFF, 0xFF, 0x34, 204));
            for (const double x : {frame.left, frame.right})
                painter.drawEllipse(QPointF(x, middle), TimelineOverlay::kHandleRadius,
                                    TimelineOverlay::kHandleRadius);
        }
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                worst = std::max(worst, distance(pictured.pixelColor(x, y), drawn.pixelColor(x, y)));
        EXPECT_LE(worst, 6);
        EXPECT_GT(pixelsNear(pictured, QRect(14, 20, 12, 12), kHandleOnWhite, 80), 20) << "a handle is there";
    }
}

TEST_F(CanvasTest, DashesTheSnapGuideFourOnTwoOff) {
    canvas();
    TempEditModel& temp = canvas_->tempEditModel();
    temp.isEditing = true;
    temp.isAligned = true;
    temp.alignPts = 2000;  // x = 51.2
    canvas_->requestRebuild();
    const QImage picture = render("guide");
    for (int k = 0; k < 33; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(distance(picture.pixelColor(51, 6 * k + 1), kGuide), 40);
        EXPECT_LE(distance(picture.pixelColor(51, 6 * k + 3), kGuide), 40);
        EXPECT_EQ(picture.pixelColor(51, 6 * k + 5), QColor(Qt::white));
    }
    temp.isAligned = false;
    EXPECT_EQ(pixelsNear(render("guide_off"), QRect(0, 0, 400, 200), kGuide, 40), 0);
}

TEST_F(CanvasTest, PaintsTheRubberBandAndTheTransitionDropBox) {
    canvas();
    TempEditModel& temp = canvas_->tempEditModel();
    temp.isSelecting = true;
    temp.selectStart = {300, 150};
    temp.selectEnd = {220, 100};
    temp.isDragOver = true;
    temp.dragPosition = {20, 110};  // 2 s wide (51.2 px), 17 px high
    const QImage picture = render("band_and_drop");
    EXPECT_LE(distance(picture.pixelColor(260, 125), kRubberBandOnWhite), 3);
    EXPECT_LE(distance(picture.pixelColor(40, 118), kDropBoxOnWhite), 2);
    EXPECT_EQ(picture.pixelColor(40, 129), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(75, 118), QColor(Qt::white));
}

TEST_F(CanvasTest, BuildsAgainOnTheViewportAndTrackNotifiersAndAsksForWaveforms) {
    auto clip = put(EditTrackType::video, tracklogictest::videoSlice("clip", 0, 4000, 8000));
    clip->facts.path = QStringLiteral("/media/clip.mp4");
    put(EditTrackType::video, plain("far", SliceKind::image, 30000, 2000));
    viewport_.setShowWaveform(true);
    canvas();
    render("builds_first");
    EXPECT_EQ(canvas_->lastBuild().painted, 1u);
    EXPECT_EQ(canvas_->lastBuild().culled, 1u);
    ASSERT_EQ(canvas_->paintList(SliceSelection::unselected).size(), 1u);
    EXPECT_TRUE(canvas_->paintList(SliceSelection::selected).empty());
    // The layout handed the media shown to the waveform queue, which starts it after its delay.
    fake_->advance(200ms);
    ASSERT_EQ(fake_->started.size(), 1u);
    EXPECT_EQ(fake_->started[0].path, QStringLiteral("/media/clip.mp4"));

    // Selection changes show at the next paint after the track notifier.
    clip->setSelected(true);
    project()->trackNotifier().update();
    render("builds_selected");
    EXPECT_EQ(canvas_->paintList(SliceSelection::selected).size(), 1u);
    EXPECT_TRUE(canvas_->paintList(SliceSelection::unselected).empty());

    // Scrolling brings the far slice in and the near one out.
    viewport_.setOffsetX(700);
    render("builds_scrolled");
    ASSERT_EQ(canvas_->paintList(SliceSelection::unselected).size(), 1u);
    EXPECT_EQ(canvas_->paintList(SliceSelection::unselected)[0].rect.left, 30 * kPps - 700);
    EXPECT_TRUE(canvas_->paintList(SliceSelection::selected).empty());
}

TEST_F(CanvasTest, CopiesTheSliceLayersOnlyWhileTheSlicesLookTheSame) {
    put(EditTrackType::video, tracklogictest::videoSlice("clip", 0, 4000, 8000));
    auto still = put(EditTrackType::image, plain("still", SliceKind::image, 0, 4000));
    canvas();
    render("cache_first");
    // A cursor step changes no slice: the next paint copies the layers, and still draws the cursor.
    project()->setPreviewPts(3000);
    canvas_->rebuildNow();
    EXPECT_EQ(canvas_->nextSliceRepaint(), TimelineWidget::SliceRepaint::none);
    QImage picture = render("cache_cursor");
    EXPECT_EQ(picture.pixelColor(static_cast<int>(std::lround(3 * kPps)), 100), kCursor);
    EXPECT_LE(distance(picture.pixelColor(60, 57), kPicture), 2);

    // Hovering changes a slice's colour; scrolling moves every slice. Selecting a slice that stays in the
    // same paint order changes nothing of the layers: its frame is the overlay's.
    still->setHover(true);
    project()->trackNotifier().update();
    canvas_->rebuildNow();
    EXPECT_NE(canvas_->nextSliceRepaint(), TimelineWidget::SliceRepaint::none);
    picture = render("cache_hovered");
    EXPECT_LE(distance(picture.pixelColor(60, 57), QColor(0x62, 0xA4, 0xF3)), 2);
    still->setSelected(true);
    project()->trackNotifier().update();
    canvas_->rebuildNow();
    EXPECT_EQ(canvas_->nextSliceRepaint(), TimelineWidget::SliceRepaint::none);
    picture = render("cache_selected");
    EXPECT_GT(pixelsNear(picture, QRect(96, 50, 12, 14), kHandleOnWhite, 30), 10);
    viewport_.setOffsetX(10);
    canvas_->rebuildNow();
    EXPECT_NE(canvas_->nextSliceRepaint(), TimelineWidget::SliceRepaint::none);
    picture = render("cache_scrolled");
    EXPECT_EQ(picture.pixelColor(110, 57), QColor(Qt::white)) << "the slice and its handle end before 100";
    EXPECT_EQ(picture.pixelColor(115, 57), QColor(Qt::white));
    EXPECT_LE(distance(picture.pixelColor(40, 57), QColor(0x62, 0xA4, 0xF3)), 2);
    EXPECT_GT(pixelsNear(picture, QRect(86, 50, 12, 14), kHandleOnWhite, 30), 10);

    // A painter's news (the waveform switch) paints the slices again.
    viewport_.setOffsetX(0);
    render("cache_back");
    viewport_.setShowWaveform(true);
    viewport_.notifyChanged();
    canvas_->rebuildNow();
    render("cache_waveform_on");
    EXPECT_EQ(canvas_->nextSliceRepaint(), TimelineWidget::SliceRepaint::none);
}

// Every partial repaint of the slice layers (a scroll, a moved, trimmed, recoloured, removed or added slice)
// gives the picture a fresh canvas paints, thumbnails included.
TEST_F(CanvasTest, PartialRepaintsMatchAFreshPaint) {
    std::vector<std::shared_ptr<tracklogictest::KindSlice>> slices;
    for (int i = 0; i < 12; ++i) {
        auto slice = plain("s", i % 3 == 0 ? SliceKind::text : SliceKind::image, i * 1500, 2500);
        slice->facts.name = QStringLiteral("slice %1").arg(i);
        slices.push_back(put(i % 2 ? EditTrackType::image : EditTrackType::video, slice));
    }
    slices[4]->setSelected(true);
    // A video slice over the others with a dropped picture of many colours: its thumbnail is cut to the slice
    // in both kinds of repaint.
    auto clip = tracklogictest::videoSlice("clip", 2600, 1900, 8000);
    clip->facts.path = QStringLiteral("/media/clip.mp4");
    VideoThumbnailManager::imageCache().insert(clip->facts.path, gradient(QSize(64, 36)));
    put(EditTrackType::video, clip);
    canvas();
    render("partial_start");

    struct Step {
        const char* name;
        std::function<void()> change;
        TimelineWidget::SliceRepaint expected;
    };
    const std::vector<Step> steps = {
        {"scroll_right", [&] { viewport_.setOffsetX(37); }, TimelineWidget::SliceRepaint::partial},
        {"scroll_left", [&] { viewport_.setOffsetX(32); }, TimelineWidget::SliceRepaint::partial},
        {"scroll_down", [&] { viewport_.setOffsetY(9); }, TimelineWidget::SliceRepaint::partial},
        {"move", [&] { slices[2]->setStart(3333); }, TimelineWidget::SliceRepaint::partial},
        {"trim", [&] { slices[5]->setDuration(1000); }, TimelineWidget::SliceRepaint::partial},
        {"hover", [&] { slices[7]->setHover(true); }, TimelineWidget::SliceRepaint::partial},
        {"remove", [&] { track(EditTrackType::image)->removeSlice(*slices[3]); },
         TimelineWidget::SliceRepaint::partial},
        {"add", [&] { put(EditTrackType::image, plain("new", SliceKind::text, 900, 700)); },
         TimelineWidget::SliceRepaint::partial},
        {"cursor", [&] { project()->setPreviewPts(4000); }, TimelineWidget::SliceRepaint::none},
        {"zoom", [&] { viewport_.setTrackScale(12); }, TimelineWidget::SliceRepaint::full},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        project()->trackNotifier().update();
        canvas_->rebuildNow();
        EXPECT_EQ(canvas_->nextSliceRepaint(), step.expected);
        const QImage cached = render(std::string("partial_") + step.name);
        TimelineWidget* kept = canvas_;
        canvas();
        const QImage fresh = render(std::string("partial_fresh_") + step.name);
        delete canvas_;
        canvas_ = kept;
        EXPECT_EQ(differingPixels(cached, fresh), 0);
    }
    VideoThumbnailManager::imageCache().clear();
}

// A slice painter's news (here its host thumbnail arriving) paints that slice's box again, not the whole
// layer, and gives the picture of a fresh canvas that has the thumbnail already.
TEST_F(CanvasTest, ASlicePaintersNewsRepaintsItsBoxAsAFreshPaintWould) {
    for (int i = 0; i < 8; ++i) {
        auto slice = plain("s", SliceKind::image, i * 1500, 2500);
        slice->facts.name = QStringLiteral("slice %1").arg(i);
        put(EditTrackType::image, slice);
    }
    auto clip = tracklogictest::videoSlice("clip", 3100, 2200, 8000);
    clip->facts.path = QStringLiteral("/media/host.mp4");
    put(EditTrackType::video, clip);
    canvas();
    render("news_loading");
    ASSERT_TRUE(thumbnailsLoaded());
    EXPECT_EQ(canvas_->nextSliceRepaint(), TimelineWidget::SliceRepaint::partial);
    const QImage cached = render("news_loaded");
    EXPECT_LE(distance(cached.pixelColor(static_cast<int>(3.1 * kPps) + 8, 20), Qt::red), 2);

    TimelineWidget* kept = canvas_;
    canvas();
    ASSERT_TRUE(thumbnailsLoaded());
    const QImage fresh = render("news_fresh");
    delete canvas_;
    canvas_ = kept;
    EXPECT_EQ(differingPixels(cached, fresh), 0);
}

TEST_F(CanvasTest, ReportsPressesButNotSecondaryOnes) {
    canvas();
    press(*canvas_, {50, 20});
    release(*canvas_, {50, 20});
    press(*canvas_, {50, 20}, Qt::RightButton);
    release(*canvas_, {50, 20}, Qt::RightButton);
    EXPECT_EQ(touches_, (std::vector<bool>{true, false}));
}

// The facts of the model's own slice kinds.
TEST_F(CanvasTest, ModelFactsReadEachSliceKind) {
    const ModelSliceFactsSource facts;

    const EditVideoSlice video(4000, MediaInfo(7, 8'000'000, 1920, 1080, MediaInfo::kPixelFormatYuv420p, 0),
                               QStringLiteral("/media/clip.mp4"), 0);
    SliceFacts read = facts.describe(video);
    EXPECT_EQ(read.kind, SliceKind::video);
    EXPECT_EQ(read.path, QStringLiteral("/media/clip.mp4"));
    EXPECT_EQ(read.name, QStringLiteral("clip.mp4"));
    EXPECT_EQ(read.media, (SliceMedia{8'000'000, 1920, 1080}));
    EXPECT_EQ(read.pictureSize, (PictureSize{1920, 1080}));

    const EditVideoSlice missing(4000, std::nullopt, QStringLiteral("/media/gone.mp4"), 0);
    EXPECT_FALSE(facts.describe(missing).media.has_value());

    auto pixels = std::make_shared<RgbaImage>(RgbaImage{4, 2, embedder::Bytes(32)});
    const EditImageSlice image(3000, pixels, QStringLiteral("/media/still.png"), 0);
    read = facts.describe(image);
    EXPECT_EQ(read.kind, SliceKind::image);
    EXPECT_TRUE(read.imageLoaded);
    EXPECT_EQ(read.name, QStringLiteral("still.png"));
    EXPECT_EQ(read.pictureSize, (PictureSize{4, 2}));
    const EditImageSlice undecoded(3000, nullptr, QStringLiteral("/media/broken.png"), 0);
    EXPECT_FALSE(facts.describe(undecoded).imageLoaded);

    const EditGifSlice sticker(
        2000, 0,
        EditGifSlice::Sticker{QStringLiteral("/stickers/wave.gif"), QStringLiteral("wave"), 1200, 64, 64});
    read = facts.describe(sticker);
    EXPECT_EQ(read.kind, SliceKind::sticker);
    EXPECT_EQ(read.name, QStringLiteral("wave"));
    EXPECT_EQ(read.sourceDuration, 1200);
    EXPECT_TRUE(read.path.isEmpty());

    const EditMusicSlice music(5000, QStringLiteral("/media/song.mp3"), 0);
    read = facts.describe(music);
    EXPECT_EQ(read.kind, SliceKind::audio);
    EXPECT_EQ(read.path, QStringLiteral("/media/song.mp3"));
    EXPECT_EQ(read.name, QStringLiteral("song.mp3"));
    EXPECT_FALSE(read.media.has_value());
}

}  // namespace
}  // namespace cutloom
