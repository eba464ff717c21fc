// The ruler: ticks and labels across zoom levels and offsets, the origin label kept inside, seeks by press
// and by drag (frame then ms rounding, the end, the edge scrolling with its half-step compensation), the
// wheel's zoom steps, and the painted ruler probed.
#include <optional>
#include <string>
#include <vector>

#include "drawable/edit_project.h"
#include "ui/widget/track/canvas/ruler_layout.h"
#include "ui/widget/track/canvas/ruler_widget.h"
#include "ui_timeline_support.h"

namespace cutloom {
namespace {

using namespace timelinetest;
using tracklogictest::kindSlice;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

// The default zoom: 56.25 frames per 48 px tick, a label every 8 ticks (15 s, 384 px).
const RulerScale kDefault{0, 56.25, 48, 8};

RulerScale scaleAt(double level, double offsetX) {
    TrackViewportModel model;
    model.scaleChange(level);
    return RulerScale{offsetX, model.framesPerTick(), model.tickWidth(), model.ticksPerMajor()};
}

std::vector<RulerTick> labelled(const std::vector<RulerTick>& ticks) {
    std::vector<RulerTick> labels;
    for (const RulerTick& tick : ticks)
        if (tick.labelled) labels.push_back(tick);
    return labels;
}

TEST(RulerLayoutTest, LabelsTheDefaultZoomEveryFifteenSeconds) {
    const std::vector<RulerTick> ticks = RulerLayout::ticks(kDefault, 800);
    ASSERT_EQ(ticks.size(), 17u);  // x = 0, 48, ..., 768
    const std::vector<RulerTick> labels = labelled(ticks);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].label, QStringLiteral("00,00"));
    EXPECT_EQ(labels[1].label, QStringLiteral("00:00:15,00"));
    EXPECT_EQ(labels[2].label, QStringLiteral("00:00:30,00"));
    EXPECT_EQ(labels[1].x - labels[0].x, 384);
    EXPECT_EQ(labels[2].x, 768);
    EXPECT_EQ(ticks[1].height, RulerLayout::kTick);
    EXPECT_EQ(labels[1].height, RulerLayout::kLabelledTick);
}

TEST(RulerLayoutTest, StartsAtTheFirstTickInViewAtEveryOffset) {
    struct Case {
        double offsetX;
        double firstX;
        std::int64_t firstIndex;
        double firstLabelX;
        QString firstLabel;
    };
    const std::vector<Case> cases = {
        {100, 44, 3, 284, QStringLiteral("00:00:15,00")},  // tick 2 at -4 is skipped
        {96, 0, 2, 288, QStringLiteral("00:00:15,00")},    // a tick exactly at the edge is shown
        {384, 0, 8, 0, QStringLiteral("00:00:15,00")},
        {-100, 4, -2, 100, QStringLiteral("00,00")},  // before the origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetX);
        RulerScale scale = kDefault;
        scale.offsetX = c.offsetX;
        const std::vector<RulerTick> ticks = RulerLayout::ticks(scale, 800);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks[0].x, c.firstX);
        EXPECT_EQ(ticks[0].index, c.firstIndex);
        const std::vector<RulerTick> labels = labelled(ticks);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels[0].x, c.firstLabelX);
        EXPECT_EQ(labels[0].label, c.firstLabel);
    }
}

// At every zoom level the labels' times agree with the pixels per second the canvas uses.
TEST(RulerLayoutTest, LabelsAgreeWithTheCanvasScaleAtEveryLevel) {
    for (int level = 0; level <= 24; ++level) {
        SCOPED_TRACE(level);
        TrackViewportModel model;
        model.setTrackScale(level);
        const RulerScale scale = scaleAt(level, 0);
        const std::vector<RulerTick> labels = labelled(RulerLayout::ticks(scale, 5000));
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels[0].label, QStringLiteral("00,00"));
        const double seconds = (labels[1].x - labels[0].x) / model.pixelsPerSecond();
        const auto frames = static_cast<std::int64_t>(std::llround(seconds * 30));
        EXPECT_EQ(labels[1].label, EditProject::formatDuration(frames));
        // The cursor mark stands where the canvas draws the cursor.
        EXPECT_NEAR(RulerLayout::cursorX(scale, 12'000), 12 * model.pixelsPerSecond(), 1e-6);
    }
}

TEST(RulerLayoutTest, KeepsOnlyTheOriginLabelInside) {
    RulerTick origin;
    origin.index = 0;
    origin.x = 0;
    EXPECT_EQ(RulerLayout::labelLeft(origin, 30), 0);
    RulerTick later;
    later.index = 8;
    later.x = 5;
    EXPECT_EQ(RulerLayout::labelLeft(later, 30), -10);
    later.x = 200;
    EXPECT_EQ(RulerLayout::labelLeft(later, 30), 185);
}

TEST(RulerLayoutTest, PressSeeksToTheFrameThenItsGridTime) {
    struct Case {
        double offsetX, x;
        std::int64_t duration;
        std::optional<std::int64_t> time;
    };
    const double frame = 48 / 56.25;  // px per frame at the default zoom
    const std::vector<Case> cases = {
        {0, 2 * frame, 10'000, 66},  // frame 2 starts at 66 ms on the grid a project file holds
        {0, 1 * frame, 10'000, 33},
        {0, 1.4 * frame, 10'000, 33},  // nearest frame
        {0, 1.6 * frame, 10'000, 66},
        {0, 0, 10'000, 0},
        {0, -5, 10'000, 0},                   // never before the origin
        {100, 0, 10'000, 3900},               // frame 117 of the scrolled view
        {0, 30 * frame, 1000, 1000},          // the end itself
        {0, 31 * frame, 1000, std::nullopt},  // past the end: ignored
        {0, 0.4 * frame, 0, 0},               // empty project: only frame 0
        {0, 0.6 * frame, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetX << " " << c.x << " " << c.duration);
        RulerScale scale = kDefault;
        scale.offsetX = c.offsetX;
        EXPECT_EQ(RulerLayout::pressTime(scale, c.x, c.duration), c.time);
    }
}

TEST(RulerLayoutTest, DragSeeksWithinTheProjectAndScrollsNearTheEdges) {
    struct Case {
        double offsetX, x;
        std::int64_t duration;
        double scroll;
        std::int64_t time;
    };
    const std::vector<Case> cases = {
        {0, 400, 60'000, 0, 15'633},   // frame 469
        {0, 790, 60'000, 48, 31'800},  // near the right edge: (790 + 24) px is frame 954
        {0, 10, 60'000, 0, 400},       // near the left edge at the origin: no scroll (frame 12)
        {200, 10, 60'000, -48, 7266},  // scrolled: (10 + 200 - 24) px is frame 218
        {0, -50, 60'000, 0, 0},        // left of the ruler: clamped to x = 0
        {0, 400, 10'000, 0, 10'000},   // past the end: the end
        {0, 900, 60'000, 48, 32'200},  // right of the ruler: x clamped to 800, plus the half step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offsetX << " " << c.x);
        RulerScale scale = kDefault;
        scale.offsetX = c.offsetX;
        const auto seek = RulerLayout::dragSeek(scale, c.x, 800, c.duration);
        ASSERT_TRUE(seek.has_value());
        EXPECT_EQ(seek->scroll, c.scroll);
        EXPECT_EQ(seek->time, c.time);
    }
    EXPECT_FALSE(RulerLayout::dragSeek(kDefault, 400, 800, 0).has_value())
        << "nothing to seek in an empty project";
}

class RulerWidgetTest : public WidgetFixture {
  protected:
    RulerWidget& ruler() {
        ruler_ = new RulerWidget(
            *project(), viewport_, [this](double delta) { scrolls_.push_back(delta); }, &root_);
        ruler_->resize(800, 39);
        return *ruler_;
    }

    RulerWidget* ruler_ = nullptr;
    std::vector<double> scrolls_;
};

TEST_F(RulerWidgetTest, PressesAndDragsMoveTheCursor) {
    put(EditTrackType::video, kindSlice("ten", SliceKind::image, 0, 10'000));
    project()->updateDuration();
    ruler();
    const double frame = 48 / 56.25;
    press(*ruler_, {2 * frame, 20});
    EXPECT_EQ(project()->previewPts(), 66);
    release(*ruler_, {2 * frame, 20});
    // A press past the end leaves the cursor; a drag from there moves it to the end.
    press(*ruler_, {600, 20});
    EXPECT_EQ(project()->previewPts(), 66);
    moveTo(*ruler_, {700, 20});
    EXPECT_EQ(project()->previewPts(), 10'000);
    EXPECT_TRUE(scrolls_.empty());
    moveTo(*ruler_, {790, 20});
    EXPECT_EQ(scrolls_, std::vector<double>{48});
    release(*ruler_, {790, 20});
    // Moves without a press seek nothing.
    moveTo(*ruler_, {100, 20}, Qt::NoButton);
    EXPECT_EQ(project()->previewPts(), 10'000);
}

TEST_F(RulerWidgetTest, TheWheelZoomsWithoutAModifierWithinTheLevels) {
    ruler();
    struct Case {
        double level;
        int angle;  // positive: up, zooms in
        double expected;
    };
    for (const Case& c :
         {Case{11, 120, 12}, Case{11, -120, 10}, Case{24, 120, 24}, Case{0, -120, 0}, Case{5, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.angle);
        viewport_.setTrackScale(c.level);
        wheel(*ruler_, {100, 20}, QPoint(0, c.angle));
        EXPECT_EQ(viewport_.trackScale(), c.expected);
    }
}

TEST_F(RulerWidgetTest, PaintsTicksLabelsAndTheCursorMark) {
    put(EditTrackType::video, kindSlice("long", SliceKind::image, 0, 60'000));
    project()->updateDuration();
    project()->setPreviewPts(10'000);  // x = 256
    ruler();
    const QImage picture = grabWidget(*ruler_, "ruler");
    const QColor ticks(0x9B, 0x9B, 0x9B);
    const QColor cursor(0xF5, 0xA6, 0x23);
    // Ticks on the bottom edge: 12 px at labels, 6 px between.
    EXPECT_EQ(picture.pixelColor(384, 38), ticks);
    EXPECT_EQ(picture.pixelColor(384, 28), ticks);
    EXPECT_EQ(picture.pixelColor(432, 34), ticks);
    EXPECT_EQ(picture.pixelColor(432, 31), QColor(Qt::white));
    // Label text around each labelled tick, below y = 9.
    EXPECT_GT(pixelsNear(picture, QRect(354, 9, 60, 14), ticks, 60), 10);
    EXPECT_GT(pixelsNear(picture, QRect(0, 9, 40, 14), ticks, 60), 5);
    // The pentagon: 12 px wide, 17 px tall, its point at the bottom.
    EXPECT_EQ(picture.pixelColor(256, 30), cursor);
    EXPECT_EQ(picture.pixelColor(251, 25), cursor);
    EXPECT_EQ(picture.pixelColor(256, 20), QColor(Qt::white));
}

}  // namespace
}  // namespace cutloom
