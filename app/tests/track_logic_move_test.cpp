// Moves of one slice on a real project: the grid (whole frames, nothing for less than a frame), snapping to
// the edges of slices on the other visible tracks (nearest edge, ties, exact matches, the distance, no start
// before 0, only with auto-align), and the vertical offset held within the rows of the slice's type.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "track_logic_test_support.h"
#include "ui/widget/track/logic/slice_gesture_rules.h"
#include "ui/widget/track/logic/temp_edit_model.h"

namespace {

using namespace tracklogictest;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);

class MoveFixture : public ProjectFixture {
  public:
    using ProjectFixture::addExtraTrack;
    using ProjectFixture::put;

  protected:
    TempEditModel move(const EditSlice& slice, double pps, Snapping snapping, double dx,
                       double dy = 0) const {
        TempEditModel temp;
        temp.isEditing = true;
        SliceGestureRules(*project_, facts_, pps, snapping).moveCenter(slice, dx, dy, temp);
        return temp;
    }
};

// The moved slice M is [1000, 2000) on the default video track; the case puts the slices to snap to.
struct SnapCase {
    const char* name;
    double pps;
    std::function<void(MoveFixture&)> others;
    Snapping snapping;
    double dx;
    TimeSpan expected;
    std::optional<std::int64_t> guide;  // none: not aligned
};

void PrintTo(const SnapCase& c, std::ostream* out) {
    *out << c.name;
}

class Snaps : public MoveFixture, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(Snaps, PutTheStartOnTheNearestEdgeWithinReach) {
    const SnapCase& c = GetParam();
    auto moved = put(EditTrackType::video, kindSlice("M", SliceKind::image, 1000, 1000));
    c.others(*this);
    const TempEditModel temp = move(*moved, c.pps, c.snapping, c.dx);
    EXPECT_EQ((TimeSpan{temp.startPts, temp.startPts + temp.duration}), c.expected)
        << temp.startPts << "+" << temp.duration;
    EXPECT_EQ(temp.isAligned ? std::optional(temp.alignPts) : std::nullopt, c.guide);
    EXPECT_EQ(moved->start(), 1000) << "the project changes only at the release";
}

std::function<void(MoveFixture&)> on(EditTrackType type, std::vector<TimeSpan> spans, int trackIndex = 0) {
    return [=](MoveFixture& f) {
        for (const TimeSpan& span : spans)
            f.put(type, kindSlice("o", SliceKind::image, span.start, span.duration()), trackIndex);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Snaps,
    ::testing::Values(
        // 980 ms right lands on 1966 (the grid floor of 1980); the end 2966 is 34 ms before B's start.
        SnapCase{"AutoAlignOffKeepsTheGridPosition",
                 100,
                 on(EditTrackType::image, {{3000, 4000}}),
                 Snapping::off,
                 98,
                 {1966, 2966},
                 std::nullopt},
        SnapCase{"EndSnapsToTheNearestEdge",
                 100,
                 on(EditTrackType::image, {{3000, 4000}}),
                 Snapping::on,
                 98,
                 {2000, 3000},
                 3000},
        // 10 ms right stays at 1000; B's end 33 ms later is the nearest edge.
        SnapCase{"StartSnapsToAnEndEdge",
                 100,
                 on(EditTrackType::image, {{0, 1033}}),
                 Snapping::on,
                 1,
                 {1033, 2033},
                 1033},
        SnapCase{"FarEdgesDoNotSnap",
                 100,
                 on(EditTrackType::image, {{3200, 4000}}),
                 Snapping::on,
                 98,
                 {1966, 2966},
                 std::nullopt},
        // At 1000 px/s 10 px are 10 ms: the reach is 30 ms, inclusive.
        SnapCase{"ThirtyMsIsWithinReach",
                 1000,
                 on(EditTrackType::image, {{3030, 6000}}),
                 Snapping::on,
                 2000,
                 {3030, 4000},
                 3030},
        SnapCase{"ThirtyOneMsIsNot",
                 1000,
                 on(EditTrackType::image, {{3031, 6000}}),
                 Snapping::on,
                 2000,
                 {3000, 4000},
                 std::nullopt},
        // Moved to [3000, 4000) at 50 px/s (reach 200 ms): B's start and end are both 100 ms from the start.
        SnapCase{"TiedEdgesTakeTheStart",
                 50,
                 on(EditTrackType::image, {{2900, 3100}}),
                 Snapping::on,
                 100,
                 {2900, 3900},
                 2900},
        // B = [2966, 3966): snapping either edge gives the same start; the tie goes to the start edge.
        SnapCase{"TiedStartAndEndSnapTakeTheStart",
                 100,
                 on(EditTrackType::image, {{2966, 3966}}),
                 Snapping::on,
                 200,
                 {2966, 3966},
                 2966},
        SnapCase{"TiedCandidatesKeepTheFirstFound",
                 50,
                 [](MoveFixture& f) {
                     f.addExtraTrack(EditTrackType::image);
                     on(EditTrackType::image, {{2800, 2900}})(f);
                     on(EditTrackType::image, {{3100, 5000}}, 1)(f);
                 },
                 Snapping::on,
                 100,
                 {2900, 3900},
                 2900},
        // Moved to [3000, 4000): on the image track B1 matches exactly at its start and B2 exactly at its end
        // (guide 4000); the first exact match ends that track's search.
        SnapCase{"ExactMatchEndsTheSearchOfItsTrack",
                 100,
                 on(EditTrackType::image, {{3000, 3500}, {2000, 4000}}),
                 Snapping::on,
                 200,
                 {3000, 4000},
                 3000},
        SnapCase{"ExactMatchOnALaterTrackIsTaken",
                 100,
                 [](MoveFixture& f) {
                     on(EditTrackType::image, {{3000, 3500}})(f);
                     on(EditTrackType::music, {{4000, 4500}})(f);
                 },
                 Snapping::on,
                 200,
                 {3000, 4000},
                 4000},
        // Moved to [0, 1000): B's start at 980 is 20 ms from the end, but aligning the end there would start
        // the slice at -20; the start edge 980 is out of reach.
        SnapCase{"NeverSnapsToANegativeStart",
                 100,
                 on(EditTrackType::image, {{980, 5000}}),
                 Snapping::on,
                 -100,
                 {0, 1000},
                 std::nullopt},
        SnapCase{"OwnTrackIsNoTarget",
                 100,
                 on(EditTrackType::video, {{3000, 4000}}),
                 Snapping::on,
                 98,
                 {1966, 2966},
                 std::nullopt},
        SnapCase{"FoldedTrackIsNoTarget",
                 100,
                 [](MoveFixture& f) {
                     f.addExtraTrack(EditTrackType::image);
                     on(EditTrackType::image, {{3000, 4000}}, 1)(f);
                     f.project()->setFolded(EditTrackType::image, true);
                 },
                 Snapping::on,
                 98,
                 {1966, 2966},
                 std::nullopt},
        SnapCase{"ZeroMoveChangesNothing",
                 1000,
                 on(EditTrackType::image, {{5000, 6000}}),
                 Snapping::on,
                 0.4,
                 {1000, 2000},
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MoveFixture, AMoveOfLessThanAFrameKeepsAStartAt33) {
    auto slice = put(EditTrackType::video, kindSlice("s", SliceKind::image, 33, 1000));
    const TempEditModel temp = move(*slice, 1000, Snapping::off, 20);  // 20 ms
    EXPECT_EQ(temp.startPts, 33);  // frameFloor of 53 would give 33 too, but of 33 + 0: 0
    EXPECT_EQ(temp.duration, 1000);
    const TempEditModel back = move(*slice, 1000, Snapping::off, -1);
    EXPECT_EQ(back.startPts, 0);
    EXPECT_EQ(back.duration, 1000);
}

// Rows: video 0/40, video+ 40/34, image 74/34, image+ 108/30, music 138/34, audio 172/34, text 206/34.
struct OffsetCase {
    const char* name;
    EditTrackType type;
    int trackIndex;
    double dy;
    double offsetY;
    bool foldImageExtras = false;
};

void PrintTo(const OffsetCase& c, std::ostream* out) {
    *out << c.name;
}

class VerticalOffset : public MoveFixture, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(VerticalOffset, StaysWithinTheRowsOfTheSliceType) {
    const OffsetCase& c = GetParam();
    addExtraTrack(EditTrackType::video);
    addExtraTrack(EditTrackType::image);
    if (c.foldImageExtras) project_->setFolded(EditTrackType::image, true);
    auto slice = put(c.type, kindSlice("s", SliceKind::image, 1000, 1000), c.trackIndex);
    const TempEditModel temp = move(*slice, 100, Snapping::off, 0, c.dy);
    EXPECT_DOUBLE_EQ(temp.offsetY, c.offsetY);
    // The release asks for the track at the slice's row top + offsetY + 17: always one of its type.
    const SliceGestureRules rules(*project_, facts_, 100, Snapping::off);
    const auto target = rules.targetTrack(c.type, rules.sliceOffsetY(*slice) + temp.offsetY + 17);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->type(), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerticalOffset,
    ::testing::Values(OffsetCase{"DownIntoTheExtraVideoRow", EditTrackType::video, 0, 30, 30},
                      OffsetCase{"DownIntoImageRowsStopsAtTheLastVideoRow", EditTrackType::video, 0, 100, 40},
                      OffsetCase{"UpFromTheExtraVideoRow", EditTrackType::video, 1, -100, -40},
                      OffsetCase{"DownFromTheLastVideoRow", EditTrackType::video, 1, 100, 0},
                      OffsetCase{"WithinTheImageRows", EditTrackType::image, 0, 20, 20},
                      OffsetCase{"BelowTheImageRows", EditTrackType::image, 0, 80, 34},
                      OffsetCase{"AboveTheImageRows", EditTrackType::image, 0, -80, 0},
                      OffsetCase{"OnlyRowOfItsType", EditTrackType::music, 0, -50, 0},
                      OffsetCase{"FoldedExtrasLeaveOneRow", EditTrackType::image, 0, 50, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MoveFixture, ASliceOnNoTrackMovesOnlyInTime) {
    auto loose = kindSlice("s", SliceKind::image, 1000, 1000);
    const TempEditModel temp = move(*loose, 100, Snapping::off, 100, 60);
    EXPECT_EQ(temp.startPts, 2000);
    EXPECT_DOUBLE_EQ(temp.offsetY, 0);
    EXPECT_DOUBLE_EQ(SliceGestureRules(*project_, facts_, 100, Snapping::off).sliceOffsetY(*loose), 0);
}

}  // namespace
