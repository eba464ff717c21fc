// The preview canvas's rules by value: handles and anchors of rotated items, the snap table, stretching per
// handle, rotation snapping, the cursor after a drop, the toolbar's times and the zoom steps; and, on a real
// project, the target track of a drop and the room made for it.

#include <cmath>
#include <numbers>

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "ui/widget/preview/drop_placement.h"
#include "ui/widget/preview/player_toolbar.h"
#include "ui/widget/preview/preview_geometry.h"
#include "ui_startup_support.h"
#include "undo/add_track_change.h"

namespace {

using namespace uitest;
using namespace cutloom::preview;
using nimbic::Offset;
using nimbic::Size;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_preview_rules"));

constexpr double kPi = std::numbers::pi;
constexpr double kEps = 1e-9;

double degrees(double d) {
    return d * kPi / 180;
}

// An item at (100, 50), 200 x 100, turned a quarter clockwise; the view shows the scene at scale 2, so the
// rotation handle lies 10 scene pixels beyond the top edge and the handles catch within 2 (rotation: 4).
const ItemGeometry kTurned{{100, 50}, {200, 100}, kPi / 2};
constexpr double kScale = 2;

struct HandleCase {
    int id;
    Offset at;      // the handle's scene position, worked out by hand
    Offset anchor;  // the opposite point
};
// clang-format off
const HandleCase kHandleCases[] = {
    {5,  {150, -50}, {50, 150}},
    {4,  {150, 50},  {50, 150}},
    {6,  {150, 150}, {50, -50}},
    {1,  {100, -50}, {50, 150}},
    {2,  {100, 150}, {150, -50}},
    {9,  {50, -50},  {150, 150}},
    {8,  {50, 50},   {150, -50}},
    {10, {50, 150},  {150, -50}},
    {16, {160, 50},  {150, 150}},
};
// clang-format on

TEST(PreviewRules, HandlesOfATurnedItemSitWhereTheTableTurnsThemAndCatchWithinTheirSquares) {
    for (const HandleCase& c : kHandleCases) {
        SCOPED_TRACE(c.id);
        const Offset at = handlePosition(kTurned, c.id, kScale);
        EXPECT_NEAR(at.x, c.at.x, kEps);
        EXPECT_NEAR(at.y, c.at.y, kEps);
        EXPECT_EQ(hitHandle(kTurned, c.at, kScale), c.id);
        if (c.id != 16) {
            const Offset anchor = anchorPosition(kTurned, c.id);
            EXPECT_NEAR(anchor.x, c.anchor.x, kEps);
            EXPECT_NEAR(anchor.y, c.anchor.y, kEps);
        }
        // The square turns with the item: along the item's own x (the screen's y here) 1.9 catches, 2.1 not;
        // the rotation handle's square is twice as large.
        const double reach = c.id == 16 ? 4 : 2;
        EXPECT_EQ(hitHandle(kTurned, {c.at.x, c.at.y + reach - 0.1}, kScale), c.id);
        EXPECT_EQ(hitHandle(kTurned, {c.at.x, c.at.y + reach + 0.1}, kScale), 0);
    }
    // A point in the middle of the item is no handle; the view scale widens the squares in scene pixels.
    EXPECT_EQ(hitHandle(kTurned, {100, 50}, kScale), 0);
    EXPECT_EQ(hitHandle(kTurned, {150, -50 + 3.9}, 1), 5);
}

TEST(PreviewRules, InsideTestTurnsThePointIntoTheItemFrameAndCountsTheBorder) {
    EXPECT_TRUE(containsPoint(kTurned, {150, 150}));  // a corner
    EXPECT_TRUE(containsPoint(kTurned, {100, 149}));
    EXPECT_FALSE(containsPoint(kTurned, {160, 50}));  // inside the unturned box, outside the turned one
    EXPECT_FALSE(containsPoint(kTurned, {100, 151}));
}

struct SnapCase {
    const char* row;
    Offset centre;
    Size size;
    double rotation;
    Offset correction;
    Offset guide;  // NaN: none
};
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// Canvas 1280 x 720 (edges at +-640, +-360), threshold 10.
// clang-format off
const SnapCase kSnapCases[] = {
    {"centre line",          {5, 200},     {200, 100},  0, {-5, 0},  {0, kNone}},
    {"centre below 10 only", {10, 200},    {200, 100},  0, {0, 0},   {kNone, kNone}},
    {"A at the left edge",   {-536, 200},  {200, 100},  0, {-4, 0},  {-640, kNone}},
    {"B at the left edge",   {-737, 200},  {200, 100},  0, {-3, 0},  {-640, kNone}},
    {"A at the centre line", {106, 200},   {200, 100},  0, {-6, 0},  {0, kNone}},
    {"B at the centre line", {-107, 200},  {200, 100},  0, {7, 0},   {0, kNone}},
    {"A at the right edge",  {732, 200},   {200, 100},  0, {8, 0},   {640, kNone}},
    {"B at the right edge",  {549, 200},   {200, 100},  0, {-9, 0},  {640, kNone}},
    {"centre before edge",   {-4, 200},    {1270, 100}, 0, {4, 0},   {0, kNone}},
    {"B at the bottom edge", {300, 308},   {200, 100},  0, {0, 2},   {kNone, 360}},
    {"A at the top edge",    {300, -303},  {200, 100},  0, {0, -7},  {kNone, -360}},
};
// clang-format on

TEST(PreviewRules, SnapRowsHoldStrictlyInTheirOrder) {
    for (const SnapCase& c : kSnapCases) {
        SCOPED_TRACE(c.row);
        const Snap snap = getSnapOffset(c.centre, c.size, {1280, 720}, c.rotation, 10);
        EXPECT_NEAR(snap.correction.x, c.correction.x, kEps);
        EXPECT_NEAR(snap.correction.y, c.correction.y, kEps);
        if (std::isnan(c.guide.x))
            EXPECT_TRUE(std::isnan(snap.guide.x)) << snap.guide.x;
        else
            EXPECT_EQ(snap.guide.x, c.guide.x);
        if (std::isnan(c.guide.y))
            EXPECT_TRUE(std::isnan(snap.guide.y)) << snap.guide.y;
        else
            EXPECT_EQ(snap.guide.y, c.guide.y);
    }
}

TEST(PreviewRules, SnapUsesTheItemsOwnTurnedCornersNotItsBoundingBox) {
    // Turned by 30 degrees, the own top-left corner lies 61.6 left of the centre; the bounding box's left
    // edge lies 111.6 left. With the own corner 3 right of the centre line, only the corner rule can catch.
    const double cornerX = -100 * std::cos(degrees(30)) + 50 * std::sin(degrees(30));
    const Snap snap = getSnapOffset({-cornerX + 3, 200}, {200, 100}, {1280, 720}, degrees(30), 10);
    EXPECT_NEAR(snap.correction.x, -3, kEps);
    EXPECT_EQ(snap.guide.x, 0);
}

struct StretchCase {
    const char* what;
    ItemGeometry item;
    int id;
    Offset pointer;
    double aspect;
    Size size;
    Offset pos;
};
const ItemGeometry kFlat{{0, 0}, {200, 100}, 0};
// clang-format off
const StretchCase kStretchCases[] = {
    {"corner 10 keeps the ratio (wider)",  kFlat, 10, {150, 60},   2, {250, 125}, {25, 12.5}},
    {"corner 5 keeps the ratio",           kFlat, 5,  {-120, -50}, 2, {220, 110}, {-10, -5}},
    {"corner 6 keeps the ratio (taller)",  kFlat, 6,  {110, -150}, 2, {400, 200}, {-100 + 200, 50 - 100}},
    {"right edge changes the width",       kFlat, 2,  {130, 40},   2, {230, 100}, {15, 0}},
    {"top edge keeps the bottom",          kFlat, 4,  {0, -80},    2, {200, 130}, {0, -15}},
    {"left edge past the right edge",      kFlat, 1,  {150, 0},    2, {50, 100},  {75, 0}},
    {"bottom edge rounds half away",       kFlat, 8,  {0, 50.5},   2, {200, 101}, {0, 0.5}},
    {"turned item, right edge",            {{0, 0}, {200, 100}, kPi / 2}, 2, {0, 130}, 2, {230, 100}, {0, 15}},
};
// clang-format on

TEST(PreviewRules, StretchPerHandleKeepsTheAnchorAndTheCornersRatio) {
    for (const StretchCase& c : kStretchCases) {
        SCOPED_TRACE(c.what);
        const Size size = stretchSize(c.item, c.id, c.pointer, c.aspect);
        EXPECT_NEAR(size.width, c.size.width, kEps);
        EXPECT_NEAR(size.height, c.size.height, kEps);
        const Offset pos = calcStretchPos(anchorPosition(c.item, c.id), size, c.item.rotation, c.id);
        EXPECT_NEAR(pos.x, c.pos.x, 1e-6);
        EXPECT_NEAR(pos.y, c.pos.y, 1e-6);
    }
}

TEST(PreviewRules, RotationFollowsThePointerAbsolutelyAndSnapsWithinTenDegrees) {
    struct Case {
        double clockwiseFromUp;  // degrees; negative: anticlockwise
        double expected;         // degrees
    };
    const Case cases[] = {{85, 90},     {79, 79},     {180, 180}, {-95, -90}, {9.9, 0},
                          {10.1, 10.1}, {-175, -180}, {45, 45},   {-30, -30}, {100.5, 100.5}};
    const Offset centre{40, -20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockwiseFromUp);
        const double a = degrees(c.clockwiseFromUp);
        const Offset p{centre.x + 100 * std::sin(a), centre.y - 100 * std::cos(a)};
        EXPECT_NEAR(rotationFor(centre, p), degrees(c.expected), 1e-9);
    }
    EXPECT_EQ(rotationFor(centre, centre), 0) << "a pointer on the centre";
}

TEST(PreviewRules, CursorAfterADropStandsOnTheLastFrame) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {{5000, 4966}, {0, 0},      {33, 0},     {66, 0},
                                                           {100, 66},    {1000, 966}, {7001, 6966}};
    for (const auto& [end, cursor] : cases)
        EXPECT_EQ(lastFrameCursor(end), cursor) << end;
}

TEST(PreviewRules, ToolbarTimesCountFramesByHundredsOfMilliseconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00:00,00"},    {33, "00:00:00,01"},     {66, "00:00:00,02"},    {100, "00:00:00,03"},
        {1000, "00:00:01,00"}, {1966, "00:00:01,29"},   {65400, "00:01:05,12"}, {32, "00:00:00,00"},
        {99, "00:00:00,03"},   {3723000, "01:02:03,00"}};
    for (const auto& [time, text] : cases)
        EXPECT_EQ(PlayerToolbar::formatTime(time), QLatin1String(text)) << time;
}

TEST(PreviewRules, WheelStepsClampTheZoomToItsRange) {
    double z = 0;
    for (int i = 0; i < 7; ++i)
        z = zoomAfterWheel(z, 1);
    EXPECT_NEAR(1 - z, 0.3, 1e-9);
    EXPECT_NEAR(1 - zoomAfterWheel(z, 1), 0.3, 1e-9) << "further steps stay";
    z = 0;
    for (int i = 0; i < 3; ++i)
        z = zoomAfterWheel(z, -1);
    EXPECT_NEAR(1 - z, 1.3, 1e-9);
    EXPECT_NEAR(zoomAfterWheel(z, -1), -0.3, 1e-9);
    EXPECT_EQ(zoomAfterWheel(0.25, 0), 0.25);
}

// --- On a real project
// ---------------------------------------------------------------------------------------

class PreviewPlacement : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (IsSkipped()) return;
        makeEditor();
    }
    std::shared_ptr<EditTrack> extraTrack(EditTrackType type) {
        std::unique_ptr<AddTrackChange> add = editor_->project().addTrack(type);
        add->execute();
        return editor_->project().getTypeTracks(type).back();
    }
    std::shared_ptr<KindSlice> put(const std::shared_ptr<EditTrack>& track, std::int64_t start,
                                   std::int64_t duration) {
        auto slice = std::make_shared<KindSlice>(EditSliceType::video, start, duration);
        track->addEditSlice(slice);
        return slice;
    }
};

TEST_F(PreviewPlacement, TargetTrackIsTheFirstFreeUnfoldedOneAndTouchingSpansMeet) {
    EditProject& project = editor_->project();
    const std::shared_ptr<EditTrack> base = project.getTypeTracks(EditTrackType::video).front();
    put(base, 0, 1000);
    // Ends exactly at the cursor: the only track counts as occupied but is still the target.
    EXPECT_EQ(getTargetTrack(project, EditTrackType::video, 1000, 500), base);
    const std::shared_ptr<EditTrack> extra = extraTrack(EditTrackType::video);
    EXPECT_EQ(getTargetTrack(project, EditTrackType::video, 1000, 500), extra);
    EXPECT_EQ(getTargetTrack(project, EditTrackType::video, 1001, 500), base) << "free again after the end";
    put(extra, 1500, 100);
    EXPECT_EQ(getTargetTrack(project, EditTrackType::video, 1000, 500), extra) << "none free: the last";
    project.setFolded(EditTrackType::video, true);
    EXPECT_EQ(getTargetTrack(project, EditTrackType::video, 1000, 500), base) << "folded tracks are skipped";
    EXPECT_EQ(getTargetTrack(project, EditTrackType::image, 0, 500),
              project.getTypeTracks(EditTrackType::image).front());
    EXPECT_EQ(getTargetTrack(project, EditTrackType::unknow, 0, 500), nullptr);
}

TEST_F(PreviewPlacement, PlacementMovesTheNewSliceBehindThePreviousOneAndPushesTheLaterOnes) {
    EditProject& project = editor_->project();
    const std::shared_ptr<EditTrack> track = project.getTypeTracks(EditTrackType::video).front();
    const auto a = put(track, 0, 1000);
    const auto b = put(track, 1500, 1000);
    const auto c = put(track, 2600, 400);
    const auto d = put(track, 5000, 100);
    auto added = std::make_shared<KindSlice>(EditSliceType::video, 500, 1000);

    std::vector<std::unique_ptr<Change>> changes = placeEditSliceAtTrack(project, added, 500, *track);
    EXPECT_EQ(added->start(), 1000) << "moved to the end of the slice before it";
    EXPECT_EQ(b->start(), 2000);
    EXPECT_EQ(c->start(), 3000);
    EXPECT_EQ(d->start(), 5000) << "far enough already";
    EXPECT_EQ(a->start(), 0);
    ASSERT_EQ(changes.size(), 3U);
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        (*it)->undo();
    EXPECT_EQ(added->start(), 500);
    EXPECT_EQ(b->start(), 1500);
    EXPECT_EQ(c->start(), 2600);

    // At the end of the slice before it, nothing moves left or right.
    auto atEnd = std::make_shared<KindSlice>(EditSliceType::video, 1000, 400);
    EXPECT_TRUE(placeEditSliceAtTrack(project, atEnd, 1000, *track).empty());
    EXPECT_EQ(atEnd->start(), 1000);
    // An empty track needs no room.
    const std::shared_ptr<EditTrack> empty = extraTrack(EditTrackType::video);
    auto alone = std::make_shared<KindSlice>(EditSliceType::video, 700, 400);
    EXPECT_TRUE(placeEditSliceAtTrack(project, alone, 700, *empty).empty());
}

}  // namespace
