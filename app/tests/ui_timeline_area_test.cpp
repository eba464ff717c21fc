// The track area: scroll contents, the model's offsets following the bars (written once, deferred after a
// content change), wheel steps, zoom follow, auto-scroll, pans from the head column and while the canvas is
// pressed; and the whole area rendered.
#include <QCoreApplication>
#include <QScrollBar>

#include <string>
#include <vector>

#include "ui/widget/track/canvas/track_area_geometry.h"
#include "ui/widget/track/canvas/track_head_widget.h"
#include "ui/widget/track/canvas/track_widget.h"
#include "ui/widget/track/logic/track_rows.h"
#include "ui_timeline_support.h"

namespace cutloom {
namespace {

using namespace timelinetest;
using tracklogictest::kindSlice;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

constexpr int kAreaWidth = 800;
constexpr int kAreaHeight = 160;  // a 108 px canvas below the ruler: the five default rows (176 px) scroll
constexpr double kVisible = kAreaWidth - 128;

class AreaTest : public WidgetFixture {
  protected:
    TrackWidget& area(int width = kAreaWidth, int height = kAreaHeight) {
        TrackWidget::Options options;
        options.painters = services();
        options.facts = &facts_;
        area_ = new TrackWidget(*project(), viewport_, options, &root_);
        area_->resize(width, height);
        // Only a shown widget is laid out (its resize events come at the show).
        root_.resize(width, height);
        root_.show();
        QObject::connect(&viewport_, &TrackViewportModel::changed, [this] { ++notifications_; });
        return *area_;
    }
    // A project `seconds` long.
    void lasting(std::int64_t seconds) {
        put(EditTrackType::video, kindSlice("long", SliceKind::image, 0, seconds * 1000));
        project()->updateDuration();
        project()->trackNotifier().update();
    }
    void settle() { QCoreApplication::processEvents(); }

    TrackWidget* area_ = nullptr;
    int notifications_ = 0;
};

TEST(TrackAreaGeometryTest, ContentWidthLeavesTheHeadsRoomAfterTheEnd) {
    struct Case {
        std::int64_t duration;
        double pps, areaWidth, width;
    };
    for (const Case& c : {Case{0, 25.6, 800, 673}, Case{0, 25.6, 256, 129}, Case{60'000, 25.6, 800, 1664},
                          Case{20'000, 25.6, 800, 673}, Case{20'000, 51.2, 800, 1152}}) {
        SCOPED_TRACE(testing::Message() << c.duration << " " << c.pps << " " << c.areaWidth);
        EXPECT_DOUBLE_EQ(TrackAreaGeometry::contentWidth(c.duration, c.pps, c.areaWidth), c.width);
    }
}

TEST(TrackAreaGeometryTest, ScrollTargetsOfZoomFollowAndAutoScroll) {
    // Zoom follow centres the cursor within the content (1664 px, 672 visible).
    EXPECT_EQ(TrackAreaGeometry::zoomFollowTarget(0, 25.6, kVisible, 1664), 0);
    EXPECT_EQ(TrackAreaGeometry::zoomFollowTarget(30'000, 25.6, kVisible, 1664), 768 - 336);
    EXPECT_EQ(TrackAreaGeometry::zoomFollowTarget(59'000, 25.6, kVisible, 1664), 1664 - kVisible);
    // Auto-scroll: none while the cursor is in view (edges included), else the cursor at the left edge.
    struct Case {
        std::int64_t cursor, duration;
        double position;
        std::optional<double> target;
    };
    const std::vector<Case> cases = {
        {10'000, 60'000, 0, std::nullopt},     // x = 256
        {26'250, 60'000, 0, std::nullopt},     // x = 672, the right edge
        {27'000, 60'000, 0, 691.2},            // past it: a page on
        {5'000, 60'000, 500, 128},             // left of the view
        {59'000, 60'000, 0, 1664 - kVisible},  // clamped to the content
        {90'000, 60'000, 0, 1664 - kVisible},  // a cursor past the end counts as the end
        {90'000, 60'000, 1000, std::nullopt},  // ... which is in view here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor << " " << c.position);
        EXPECT_EQ(TrackAreaGeometry::autoScrollTarget(c.cursor, c.duration, 25.6, c.position, kVisible, 1664),
                  c.target);
    }
}

TEST_F(AreaTest, ContentSizesFollowTheProjectAndTheFolding) {
    area();
    EXPECT_EQ(area_->contentWidth(), kAreaWidth - 127);
    EXPECT_EQ(area_->horizontalBar().maximum(), 1) << "an empty project can move by 1 px";
    EXPECT_EQ(area_->contentHeight(), 176);
    EXPECT_EQ(area_->verticalBar().maximum(), 176 - 108) << "120 px below the ruler less the 12 px bar";

    // Extra tracks count as default ones (40 px video, 34 px others), although the canvas draws them lower.
    addExtraTrack(EditTrackType::video);
    addExtraTrack(EditTrackType::text);
    project()->trackNotifier().update();
    EXPECT_EQ(area_->contentHeight(), 176 + 40 + 34);
    project()->setFolded(EditTrackType::video, true);
    project()->trackNotifier().update();
    EXPECT_EQ(area_->contentHeight(), 176 + 34);

    lasting(60);
    EXPECT_EQ(area_->contentWidth(), 1664);
    EXPECT_EQ(area_->horizontalBar().maximum(), 1664 - 672);
    viewport_.setTrackScale(12);  // more pixels per second: a wider content
    EXPECT_EQ(area_->contentWidth(), 60 * viewport_.pixelsPerSecond() + 128);
}

TEST_F(AreaTest, OffsetsFollowTheBarsOnceAndAfterTheContentShrinks) {
    lasting(60);
    area();
    settle();
    notifications_ = 0;
    area_->horizontalBar().setValue(300);
    EXPECT_EQ(viewport_.offsetX(), 300);
    EXPECT_EQ(notifications_, 1) << "one notification per scroll, no feedback";
    area_->verticalBar().setValue(30);
    EXPECT_EQ(viewport_.offsetY(), 30);
    EXPECT_EQ(notifications_, 2);

    // A shorter project: the bar's extent shrinks and the model follows it.
    area_->horizontalBar().setValue(area_->horizontalBar().maximum());
    for (const auto& slice : std::vector(track(EditTrackType::video)->slices()))
        track(EditTrackType::video)->removeSlice(*slice);
    project()->updateDuration();
    project()->trackNotifier().update();
    settle();
    EXPECT_EQ(area_->horizontalBar().maximum(), 1);
    EXPECT_EQ(viewport_.offsetX(), area_->horizontalBar().value());
    EXPECT_LE(viewport_.offsetX(), 1);
}

// Scrolled down as far as the bar goes, the canvas shows the last track down to its lowest pixel: the
// horizontal bar under the canvas hides nothing. The heights include the track area at the window's minimum
// size (1100 x 640: a lower region of 199 px less the 52 px toolbar).
struct LastTrackCase {
    int height;
    int extraTextTracks;
};

class LastTrack : public AreaTest, public ::testing::WithParamInterface<LastTrackCase> {};

TEST_P(LastTrack, ScrollsFullyIntoViewAboveTheHorizontalBar) {
    const LastTrackCase& c = GetParam();
    for (int i = 0; i < c.extraTextTracks; ++i)
        addExtraTrack(EditTrackType::text);
    put(EditTrackType::text, kindSlice("last", SliceKind::text, 0, 40'000), c.extraTextTracks);
    project()->updateDuration();
    area(kAreaWidth, c.height);
    settle();
    area_->verticalBar().setValue(area_->verticalBar().maximum());
    settle();
    const double bottom = TrackRows::of(*project()).totalHeight() - viewport_.offsetY();
    EXPECT_LE(bottom, area_->canvas().height()) << "the last row ends below the canvas";
    // The lowest pixel rows of the canvas that show the last track's slice.
    const QImage canvas = grabWidget(area_->canvas(), "last_track_" + std::to_string(c.height));
    int lowest = -1;
    for (int y = 0; y < canvas.height(); ++y)
        if (pixelsNear(canvas, QRect(100, y, 200, 1), QColor::fromRgb(0x96C472), 8) > 150) lowest = y;
    EXPECT_GE(lowest, static_cast<int>(bottom) - 4) << "the slice's lower edge is out of view";
}

INSTANTIATE_TEST_SUITE_P(Heights, LastTrack,
                         ::testing::Values(LastTrackCase{147, 0}, LastTrackCase{147, 2},
                                           LastTrackCase{kAreaHeight, 0}, LastTrackCase{100, 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.height) + "px" +
                                    std::to_string(info.param.extraTextTracks) + "extra";
                         });

TEST_F(AreaTest, CtrlWheelZoomsAndThePlainWheelScrollsVertically) {
    area();
    struct Case {
        double level;
        int angle;  // positive: rolled away from the user (up), zooms in
        double expected;
    };
    viewport_.setCtrlPressed(true);
    for (const Case& c :
         {Case{11, -120, 10}, Case{11, 120, 12}, Case{24, 120, 24}, Case{0, -120, 0}, Case{7, 0, 7}}) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.angle);
        viewport_.setTrackScale(c.level);
        wheel(*area_, {400, 100}, QPoint(0, c.angle));
        EXPECT_EQ(viewport_.trackScale(), c.expected);
    }
    viewport_.setCtrlPressed(false);
    viewport_.setTrackScale(11);

    wheel(*area_, {400, 100}, QPoint(0, -120));  // down one notch
    EXPECT_EQ(area_->verticalBar().value(), 40);
    EXPECT_EQ(viewport_.offsetY(), 40);
    EXPECT_EQ(viewport_.trackScale(), 11);
    wheel(*area_, {400, 100}, QPoint(120, 0));  // sideways: nothing
    EXPECT_EQ(viewport_.offsetY(), 40);
    EXPECT_EQ(viewport_.offsetX(), 0);
    wheel(*area_, {400, 100}, QPoint(0, 600));  // far up: clamped at the top
    EXPECT_EQ(viewport_.offsetY(), 0);
}

TEST_F(AreaTest, ZoomFollowCentresTheCursorAndAutoScrollJumpsAPage) {
    lasting(60);
    area();
    settle();
    project()->setPreviewPts(30'000);  // x = 768 at 25.6 px/s: out of view
    EXPECT_EQ(viewport_.offsetX(), 768) << "the cursor goes to the left edge";

    viewport_.setTrackScale(12);
    const double pps = viewport_.pixelsPerSecond();
    const double content = 60 * pps + 128;
    EXPECT_EQ(viewport_.offsetX(), std::lround(std::clamp(30 * pps - kVisible / 2, 0.0, content - kVisible)));

    // A cursor in view does not scroll, also right after the zoom.
    const double before = viewport_.offsetX();
    project()->setPreviewPts(30'500);
    EXPECT_EQ(viewport_.offsetX(), before);

    // Zooming with the cursor at 0 keeps the left end.
    project()->setPreviewPts(0);
    viewport_.setTrackScale(13);
    EXPECT_EQ(viewport_.offsetX(), 0);
}

TEST_F(AreaTest, HeadDragsPanExceptWhileTheCanvasIsPressed) {
    lasting(60);
    area();
    settle();
    area_->horizontalBar().setValue(200);
    TrackHeadWidget& head = area_->head();
    const auto drag = [&head](QPointF from, QPointF to) {
        press(head, from);
        moveTo(head, to);
        release(head, to);
    };
    drag({60, 100}, {20, 80});  // left and up by 40 and 20: the content follows
    EXPECT_EQ(viewport_.offsetX(), 240);
    EXPECT_EQ(viewport_.offsetY(), 20);

    press(area_->canvas(), {100, 30});
    EXPECT_TRUE(area_->timelineBusy());
    drag({60, 100}, {100, 120});
    EXPECT_EQ(viewport_.offsetX(), 240);
    EXPECT_EQ(viewport_.offsetY(), 20);
    release(area_->canvas(), {100, 30});
    EXPECT_FALSE(area_->timelineBusy());
    drag({60, 100}, {100, 120});
    EXPECT_EQ(viewport_.offsetX(), 200);
    EXPECT_EQ(viewport_.offsetY(), 0);
}

TEST_F(AreaTest, RendersRulerHeadsCanvasAndBars) {
    lasting(40);
    auto second = put(EditTrackType::image, kindSlice("still", SliceKind::image, 5000, 8000));
    second->facts.imageLoaded = true;
    second->setSelected(true);
    project()->setPreviewPts(2000);
    area(kAreaWidth, 260);
    const QImage picture = grabWidget(*area_, "track_area");
    // The ruler's cursor mark and the canvas's cursor line at x = 128 + 51.2.
    EXPECT_EQ(picture.pixelColor(179, 30), QColor(0xF5, 0xA6, 0x23));
    EXPECT_EQ(picture.pixelColor(179, 200), QColor(0xFF, 0, 0));
    // The head column's label and the canvas's left edge line.
    EXPECT_GT(pixelsNear(picture, QRect(60, 45, 40, 30), QColor(Qt::black), 80), 5);
    EXPECT_EQ(picture.pixelColor(128, 220), QColor(0xA0, 0xA0, 0xA0));
    // The horizontal bar's thumb in the 12 px row at the bottom.
    EXPECT_EQ(area_->horizontalBar().geometry(), QRect(128, 248, 672, 12));
    EXPECT_EQ(area_->verticalBar().geometry().width(), 12);
}

}  // namespace
}  // namespace cutloom
