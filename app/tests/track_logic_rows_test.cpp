// Rows of the timeline on a real project: heights by track role and type, folding that removes rows, the
// target track of a type for a vertical position, the top of the row holding a slice, and the three cases of
// a slice's box on the canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "track_logic_test_support.h"
#include "ui/widget/track/logic/slice_position.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/track_rows.h"

namespace {

using namespace tracklogictest;

// Registration runs during static initialization, before the tests start. googletest takes
// ownership of the environment, so the pointer is never deleted here.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);

// The project of these tests: the five default tracks plus one extra video and one extra image track, so
// that rows run video, video+, image, image+, music, audio, text.
class RowsFixture : public ProjectFixture {
  protected:
    // The base setup runs first because it may skip the test. A skip only returns from the base
    // function, so without the check this body would go on to add tracks to a project that is null
    // when the device isn't ready.
    void SetUp() override {
        ProjectFixture::SetUp();
        if (IsSkipped()) return;
        addExtraTrack(EditTrackType::video);
        addExtraTrack(EditTrackType::image);
    }
    // Writes each row as "type@top/height", with "+" after the type for a track that isn't the
    // default one, so a whole layout compares as a list of strings. mid(14) drops the first 14
    // characters of the type's name, leaving for example "video". Top and height are cut to
    // integers, so a fraction would only show in the total height.
    std::vector<std::string> describe(const TrackRows& rows) const {
        std::vector<std::string> out;
        for (const TrackRow& row : rows.rows())
            out.push_back(toString(row.track->type()).mid(14).toStdString() +
                          (row.track->isDefault() ? "" : "+") + "@" + std::to_string(int(row.top)) + "/" +
                          std::to_string(int(row.height)));
        return out;
    }
};

// One layout: the types to fold, the rows expected in the format of describe(), and the sum of
// their heights.
struct FoldCase {
    const char* name;
    std::vector<EditTrackType> folded;
    std::vector<std::string> rows;
    double total;
};

// googletest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const FoldCase& c, std::ostream* out) {
    *out << c.name;
}

class Rows : public RowsFixture, public ::testing::WithParamInterface<FoldCase> {};

// Folding is set before the rows are built. Each row must start where the one above ends, so the
// last top plus its height equals the total: 206 + 34 = 240 with nothing folded.
TEST_P(Rows, StackUnfoldedTracksWithTheirHeights) {
    for (EditTrackType type : GetParam().folded)
        project_->setFolded(type, true);
    const TrackRows rows = TrackRows::of(*project_);
    EXPECT_EQ(describe(rows), GetParam().rows);
    EXPECT_DOUBLE_EQ(rows.totalHeight(), GetParam().total);
}

// Folding a type removes only its extra track. The default row stays and the rows below move up:
// without video+ (34 px) image goes from 74 to 40 and the total from 240 to 206. Folding image too
// takes another 30 px, giving 176. Default video is the tallest row, and an extra track is lower
// than the default one of its type.
INSTANTIATE_TEST_SUITE_P(
    Folding, Rows,
    ::testing::Values(FoldCase{"NoneFolded",
                               {},
                               {"video@0/40", "video+@40/34", "image@74/34", "image+@108/30", "music@138/34",
                                "audio@172/34", "text@206/34"},
                               240},
                      FoldCase{"VideoExtrasFolded",
                               {EditTrackType::video},
                               {"video@0/40", "image@40/34", "image+@74/30", "music@104/34", "audio@138/34",
                                "text@172/34"},
                               206},
                      FoldCase{"AllExtrasFolded",
                               {EditTrackType::video, EditTrackType::image},
                               {"video@0/40", "image@40/34", "music@74/34", "audio@108/34", "text@142/34"},
                               176}),
    [](const auto& info) { return std::string(info.param.name); });

// One question to targetTrack: which track of this type a vertical position in the rows belongs
// to.
struct TargetCase {
    const char* name;
    EditTrackType type;
    double y;
    const char* expected;  // "type" or "type+" of the answer, "-" for none
    // Off by default so that the other cases can leave it out.
    bool foldImageExtras = false;
};

void PrintTo(const TargetCase& c, std::ostream* out) {
    *out << c.name;
}

class TargetTrack : public RowsFixture, public ::testing::WithParamInterface<TargetCase> {};

// Only rows of the asked type count. The answer is the last of them whose top is at or above y, or
// the first one when y lies above them all, so a position over a foreign row still finds a track.
TEST_P(TargetTrack, IsTheFirstRowAboveTheTypeAndTheLastRowAtOrAboveYInAndBelowIt) {
    if (GetParam().foldImageExtras) project_->setFolded(EditTrackType::image, true);
    const auto found = TrackRows::of(*project_).targetTrack(GetParam().type, GetParam().y);
    // An empty answer becomes "-", which keeps the type without rows in the same table as the
    // others.
    const std::string answer =
        found ? toString(found->type()).mid(14).toStdString() + (found->isDefault() ? "" : "+") : "-";
    EXPECT_EQ(answer, GetParam().expected);
}

// Image rows start at 74 and 108. At y = 50, over video+, no image top is reached, so the first
// image row is taken; 107.9 still belongs to the row at 74, and 108 is the first position of
// image+. At 900 the last image row wins, as there is no lower limit. With image folded, y = 200
// lies over text and the default image track is the one left.
INSTANTIATE_TEST_SUITE_P(
    Positions, TargetTrack,
    ::testing::Values(TargetCase{"AboveEverything", EditTrackType::image, -5, "image"},
                      TargetCase{"AtZero", EditTrackType::image, 0, "image"},
                      TargetCase{"OverTheVideoRows", EditTrackType::image, 50, "image"},
                      TargetCase{"AtTheFirstImageTop", EditTrackType::image, 74, "image"},
                      TargetCase{"JustAboveTheExtraImageRow", EditTrackType::image, 107.9, "image"},
                      TargetCase{"AtTheExtraImageTop", EditTrackType::image, 108, "image+"},
                      TargetCase{"BelowAllRows", EditTrackType::image, 900, "image+"},
                      TargetCase{"OverTheTextRow", EditTrackType::video, 210, "video+"},
                      TargetCase{"InsideTheDefaultVideoRow", EditTrackType::video, 39, "video"},
                      TargetCase{"FoldedExtraIsNoTarget", EditTrackType::image, 200, "image", true},
                      TargetCase{"MusicFromAbove", EditTrackType::music, 10, "music"},
                      TargetCase{"TypeWithoutRows", EditTrackType::unknow, 10, "-"}),
    [](const auto& info) { return std::string(info.param.name); });

// The slice sits on the second image track, whose top is 108. Folding video removes 34 px above
// it, giving 74, so rows are built anew after the fold. A slice that is on no track has no row and
// yields null.
TEST_F(RowsFixture, RowHoldingASliceIsItsUnfoldedRow) {
    auto slice = put(EditTrackType::image, kindSlice("s", SliceKind::image, 0, 1000), 1);
    EXPECT_DOUBLE_EQ(TrackRows::of(*project_).rowHolding(*slice)->top, 108);
    project_->setFolded(EditTrackType::video, true);
    EXPECT_DOUBLE_EQ(TrackRows::of(*project_).rowHolding(*slice)->top, 74);
    auto loose = kindSlice("loose", SliceKind::image, 0, 1000);
    EXPECT_EQ(TrackRows::of(*project_).rowHolding(*loose), nullptr);
}

// getSlicePosition at 100 px/s, scrolled 10 px to the right, in a 40-px row whose canvas top is 20.
struct PositionCase {
    const char* name;
    // Puts the gesture state into the model and, where needed, selects the slice, before the box
    // is computed.
    std::function<void(TempEditModel&, EditSlice& slice, EditSlice& other)> prepare;
    CanvasRect expected;
};

void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << c.name;
}

// Needs no project: the slices and the gesture model are plain local objects.
class SlicePosition : public ::testing::TestWithParam<PositionCase> {};

// The slice spans 1000 to 3000 ms. At 100 px/s less 10 px of scroll that is 90 to 290. Vertically
// the box is inset by 0.4 px on both sides of the row from 20 to 60, giving 20.4 to 59.6.
TEST_P(SlicePosition, FollowsTheGestureState) {
    KindSlice slice(SliceKind::video, 1000, 2000);
    KindSlice other(SliceKind::video, 5000, 1000);
    TempEditModel temp;
    GetParam().prepare(temp, slice, other);
    const CanvasRect rect = getSlicePosition(slice, temp, 10, 20, 40, 100);
    EXPECT_DOUBLE_EQ(rect.left, GetParam().expected.left);
    EXPECT_DOUBLE_EQ(rect.top, GetParam().expected.top);
    EXPECT_DOUBLE_EQ(rect.right, GetParam().expected.right);
    EXPECT_DOUBLE_EQ(rect.bottom, GetParam().expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlicePosition,
    ::testing::Values(
        PositionCase{"OwnSpan", [](TempEditModel&, EditSlice&, EditSlice&) {}, {90, 20.4, 290, 59.6}},
        PositionCase{"BeingEditedWithVerticalOffset",
                     [](TempEditModel& temp, EditSlice& slice, EditSlice&) {
                         temp.isEditing = true;
                         // The slice is a local variable of the test, so the shared pointer gets a
                         // deleter that does nothing; the default one would delete a stack object.
                         // The model is declared after the slices and is therefore destroyed
                         // before them.
                         temp.slice = std::shared_ptr<EditSlice>(&slice, [](EditSlice*) {});
                         // The edited slice is drawn from the model's span, not its own: 2000 to
                         // 2500 ms gives 190 to 240. The vertical offset of 12 shifts both top and
                         // bottom.
                         temp.startPts = 2000;
                         temp.duration = 500;
                         temp.offsetY = 12;
                     },
                     {190, 32.4, 240, 71.6}},
        PositionCase{"AnotherSliceBeingEdited",
                     [](TempEditModel& temp, EditSlice&, EditSlice& other) {
                         temp.isEditing = true;
                         // The edit belongs to the other slice, so this one keeps its own span and
                         // ignores the model's times and offset.
                         temp.slice = std::shared_ptr<EditSlice>(&other, [](EditSlice*) {});
                         temp.startPts = 2000;
                         temp.duration = 500;
                         temp.offsetY = 12;
                     },
                     {90, 20.4, 290, 59.6}},
        PositionCase{"GroupMoveOfASelectedSliceIgnoresOffsetY",
                     [](TempEditModel& temp, EditSlice& slice, EditSlice&) {
                         slice.setSelected(true);
                         temp.isMoving = true;
                         // 100 px are 1000 ms, so the span becomes 2000 to 4000 ms, drawn at 190
                         // to 390. A group move is horizontal only, which is why the offset of 12
                         // leaves the top at 20.4.
                         temp.offsetX = 100;
                         temp.offsetY = 12;
                     },
                     {190, 20.4, 390, 59.6}},
        PositionCase{"GroupMoveByPartOfAFrameKeepsTheSpan",
                     [](TempEditModel& temp, EditSlice& slice, EditSlice&) {
                         slice.setSelected(true);
                         temp.isMoving = true;
                         temp.offsetX = 0.2;  // 2 ms
                     },
                     {90, 20.4, 290, 59.6}},
        PositionCase{"GroupMoveNeverShowsBeforeZero",
                     [](TempEditModel& temp, EditSlice& slice, EditSlice&) {
                         slice.setSelected(true);
                         temp.isMoving = true;
                         // -500 px are -5000 ms, which would start the slice at -4000. The move
                         // stops at 0 and keeps the length of 2000 ms. Left is then -10 only
                         // because of the scroll.
                         temp.offsetX = -500;
                     },
                     {-10, 20.4, 190, 59.6}},
        PositionCase{"GroupMoveLeavesUnselectedSlices",
                     [](TempEditModel& temp, EditSlice&, EditSlice&) {
                         // The slice isn't selected, so a running group move doesn't touch it.
                         temp.isMoving = true;
                         temp.offsetX = 100;
                     },
                     {90, 20.4, 290, 59.6}},
        PositionCase{"GroupMoveWithoutOffsetIsTheOwnSpan",
                     [](TempEditModel& temp, EditSlice& slice, EditSlice&) {
                         slice.setSelected(true);
                         temp.isMoving = true;
                         // Only the vertical offset is set, and a group move ignores it, so the
                         // box stays that of the slice's own span.
                         temp.offsetY = 12;
                     },
                     {90, 20.4, 290, 59.6}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
