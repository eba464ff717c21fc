// Pointer gestures of the timeline canvas on real projects, with the clock moved by hand: the trim zones
// and hit margins, the drag thresholds in time and distance, double presses and the property panel, the
// play cursor, secondary presses, rubber band and Control-click selection, hover, and the undo step each
// release commits (checked as do, undo and redo against the project's observable state).
#include <gtest/gtest.h>

#include <string>

#include "drawable/edit_transition_slice.h"
#include "ui_timeline_input_support.h"

namespace {

using namespace inputtest;

[[maybe_unused]] const bool g_environments = (registerEnvironments("app_timeline_input_gesture"), true);

using GestureTest = InputFixture;

// --- Trim zones and hit margins ---------------------------------------------------------------------------

struct ZoneCase {
    const char* name;
    std::int64_t start, duration;
    bool selected;
    double dx;  // from the slice's start x (negative) or, with fromEnd, from its end x
    bool fromEnd;
    std::optional<TouchMode> mode;  // none: the press misses the slice and starts a rubber band
};

class TrimZones : public InputFixture, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(TrimZones, ThePressPointChoosesTheEndOrTheMove) {
    const ZoneCase& c = GetParam();
    auto slice = put(EditTrackType::image, probe("s", EditSliceType::image, c.start, c.duration));
    slice->setSelected(c.selected);
    const double px = (c.fromEnd ? x(slice->end()) : x(slice->start())) + c.dx;
    press(px, y(track(EditTrackType::image)));
    if (c.mode) {
        EXPECT_EQ(gestures_->touchMode(), *c.mode);
        EXPECT_TRUE(temp_.isEditing);
        EXPECT_EQ(temp_.slice, slice);
        EXPECT_TRUE(slice->selected());
    } else {
        EXPECT_EQ(gestures_->touchMode(), TouchMode::none);
        EXPECT_TRUE(temp_.isSelecting);
        EXPECT_FALSE(slice->selected()) << "a press on empty canvas unselects";
    }
}

// At 25.6 px/s, [2000, 4000) spans x 51.2 to 102.4 and [2000, 2400) x 51.2 to 61.44.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimZones,
    ::testing::Values(ZoneCase{"AtTheStart", 2000, 2000, false, 0, false, TouchMode::left},
                      ZoneCase{"SevenInsideTheStart", 2000, 2000, false, 7, false, TouchMode::left},
                      ZoneCase{"JustPastTheStartZone", 2000, 2000, false, 7.5, false, TouchMode::center},
                      ZoneCase{"SevenInsideTheEnd", 2000, 2000, false, -7, true, TouchMode::right},
                      ZoneCase{"JustBeforeTheEndZone", 2000, 2000, false, -7.5, true, TouchMode::center},
                      ZoneCase{"UnselectedEndIsOutside", 2000, 2000, false, 0, true, std::nullopt},
                      ZoneCase{"UnselectedHasNoMargin", 2000, 2000, false, -0.5, false, std::nullopt},
                      ZoneCase{"SelectedMarginBeforeTheStart", 2000, 2000, true, -7, false, TouchMode::left},
                      ZoneCase{"BeyondTheSelectedMargin", 2000, 2000, true, -7.5, false, std::nullopt},
                      ZoneCase{"SelectedMarginAfterTheEnd", 2000, 2000, true, 6.9, true, TouchMode::right},
                      ZoneCase{"SelectedMarginEndsOpen", 2000, 2000, true, 7, true, std::nullopt},
                      ZoneCase{"OverlappingZonesTakeTheLeftEnd", 2000, 400, false, 6, false,
                               TouchMode::left}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, ARowIsHitFromTwoPixelsBelowItsTopToItsBottom) {
    auto slice = put(EditTrackType::image, probe("s", EditSliceType::image, 0, 4000));
    // The image row spans y 40 to 74 below the 40-px video row.
    const struct {
        double y;
        bool hit;
    } cases[] = {{41.9, false}, {42, true}, {73.9, true}, {74, false}};
    for (const auto& c : cases) {
        press(x(1000), c.y);
        EXPECT_EQ(temp_.slice == slice, c.hit) << c.y;
        release(x(1000), c.y);
        clock_ += 1000;
    }
}

// --- Drag thresholds --------------------------------------------------------------------------------------

struct DragCase {
    const char* name;
    std::int64_t ms;  // from the press to the move and the release
    double dx, dy;
    bool moves;
};

class DragThresholds : public InputFixture, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragThresholds, APressBecomesADragAfter300MsOrAt50Px) {
    const DragCase& c = GetParam();
    auto slice = put(EditTrackType::video, probe("s", EditSliceType::video, 4000, 4000));
    const double px = x(6000);
    const double py = y(track(EditTrackType::video));
    press(px, py);
    clock_ += c.ms;
    moveTo(px + c.dx, py + c.dy);
    EXPECT_EQ(temp_.startPts != 4000, c.moves) << "provisional start while moving";
    release(px + c.dx, py + c.dy);
    EXPECT_EQ(slice->start() != 4000, c.moves);
    EXPECT_EQ(steps(), c.moves ? 1u : 0u);
    EXPECT_FALSE(temp_.isEditing) << "the release resets the gesture state";
    EXPECT_EQ(gestures_->touchMode(), TouchMode::none);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DragThresholds,
    ::testing::Values(DragCase{"ShortAndNear", 200, 40, 0, false}, DragCase{"LongAndNear", 400, 40, 0, true},
                      DragCase{"JustBefore300Ms", 299, 20, 0, false}, DragCase{"At300Ms", 300, 20, 0, true},
                      DragCase{"JustShortOf50Px", 100, 49.9, 10, false},
                      DragCase{"At50PxLeft", 100, -50, 0, true},
                      DragCase{"At50PxDownAlone", 100, 0, 50, false /* still on the only video row */}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, AReleaseWithoutAMoveUsesTheSameThresholds) {
    auto slice = put(EditTrackType::video, probe("s", EditSliceType::video, 4000, 4000));
    const double py = y(track(EditTrackType::video));
    // No move event at all: the release alone is far enough and late enough; the provisional values are the
    // press's own, so nothing changes either way.
    press(x(6000), py);
    clock_ += 1000;
    release(x(6000) + 80, py);
    EXPECT_EQ(slice->start(), 4000);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(GestureTest, HoldingStillCommitsNothing) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 1033, 2000));  // off-grid edges stay
    a->setSelected(true);  // as the first press leaves it
    const std::string before = dump();
    const double py = y(track(EditTrackType::video));
    for (TouchMode expected : {TouchMode::center, TouchMode::left, TouchMode::right}) {
        const double px = expected == TouchMode::left    ? x(a->start()) + 2
                          : expected == TouchMode::right ? x(a->end()) - 2
                                                         : x(2000);
        press(px, py);
        EXPECT_EQ(gestures_->touchMode(), expected);
        clock_ += 600;
        moveTo(px, py);
        release(px, py);
        clock_ += 1000;
        EXPECT_EQ(steps(), 0u) << toString(expected).toStdString();
    }
    EXPECT_EQ(dump(), before);
}

// --- Double press, panels and the cursor ------------------------------------------------------------------

struct DoubleCase {
    const char* name;
    std::int64_t ms;
    double dx, dy;
    bool opens;
};

class DoublePress : public InputFixture, public ::testing::WithParamInterface<DoubleCase> {};

TEST_P(DoublePress, ASecondPressSoonAndNearOpensThePanel) {
    const DoubleCase& c = GetParam();
    auto wide = put(EditTrackType::video, probe("w", EditSliceType::video, 0, 20000));
    const double px = x(5000);
    const double py = y(track(EditTrackType::video)) - 5;
    press(px, py);
    release(px, py);
    EXPECT_EQ(viewport_.editingSlice(), nullptr) << "one press opens nothing";
    clock_ += c.ms;
    press(px + c.dx, py + c.dy);
    EXPECT_EQ(viewport_.editingSlice() == wide, c.opens);
}

INSTANTIATE_TEST_SUITE_P(Cases, DoublePress,
                         ::testing::Values(DoubleCase{"Immediately", 0, 0, 0, true},
                                           DoubleCase{"At499Ms", 499, 0, 0, true},
                                           DoubleCase{"At500Ms", 500, 0, 0, false},
                                           DoubleCase{"At49PxRight", 100, 49, 0, true},
                                           DoubleCase{"At50PxLeft", 100, -50, 0, false},
                                           DoubleCase{"At49PxDownInTheRow", 100, 0, 14, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, AnOpenPanelFollowsEveryPressAndEmptyCanvasClosesIt) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 4000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 6000, 4000));
    auto t = join(3000, 1000, a, nullptr);  // one-sided at a's end: its mark lies in the row's middle band
    const double py = y(track(EditTrackType::video));
    press(x(1000), py);
    clock_ += 100;
    press(x(1000), py);
    ASSERT_EQ(viewport_.editingSlice(), a);
    clock_ += 1000;
    press(x(8000), py);
    EXPECT_EQ(viewport_.editingSlice(), b) << "one press switches the open panel";
    clock_ += 1000;
    press(x(3500), py);
    EXPECT_EQ(viewport_.editingSlice(), t) << "a press on a transition mark opens the transition's panel";
    clock_ += 1000;
    press(x(5000), py);
    EXPECT_EQ(viewport_.editingSlice(), nullptr) << "empty canvas closes it";
}

TEST_F(GestureTest, ThePlayCursorFollowsAPressOnASliceOnlyWhenFarFromIt) {
    put(EditTrackType::video, probe("a", EditSliceType::video, 0, 10000));
    project_->updateDuration();
    project_->setPreviewPts(3000);
    const double py = y(track(EditTrackType::video));
    const struct {
        double px;
        std::int64_t cursor;
    } cases[] = {
        {x(3000) + 9.9, 3000},   // within 10 px: stays
        {x(3000) - 10.5, 2566},  // frame floor of trunc((76.8 - 10.5) x 1000 / 25.6) = 2589
        {x(9990), 9966},
    };
    for (const auto& c : cases) {
        project_->setPreviewPts(3000);
        click(c.px, py);
        EXPECT_EQ(project_->previewPts(), c.cursor) << c.px;
    }
    click(x(12000), py);  // empty canvas: no slice, no cursor move
    EXPECT_EQ(project_->previewPts(), 9966);
}

TEST_F(GestureTest, PressesStopPlaybackKeepingTheCursorAndReportTouches) {
    put(EditTrackType::video, probe("a", EditSliceType::video, 0, 4000));
    const double py = y(track(EditTrackType::video));
    click(x(1000), py);
    press(x(1000), py, static_cast<unsigned>(PointerButton::secondary));
    release(x(1000), py);
    EXPECT_EQ(stops_, (std::vector<StopCursor>{StopCursor::KeepCursor, StopCursor::KeepCursor}));
    EXPECT_EQ(touches_, (std::vector<bool>{true, false})) << "the secondary press reports nothing";
    ASSERT_EQ(menus_.size(), 1u);
    EXPECT_DOUBLE_EQ(menus_[0].x, x(1000));
}

// --- Secondary presses
// --------------------------------------------------------------------------------------

TEST_F(GestureTest, ASecondaryPressOnOneOfSeveralSelectedSlicesKeepsTheSelection) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 2000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 3000, 2000));
    auto c = put(EditTrackType::video, probe("c", EditSliceType::video, 6000, 2000));
    a->setSelected(true);
    b->setSelected(true);
    const double py = y(track(EditTrackType::video));
    press(x(1000), py, static_cast<unsigned>(PointerButton::secondary));
    EXPECT_TRUE(gestures_->isMultiSelect());
    EXPECT_TRUE(a->selected() && b->selected());
    EXPECT_EQ(gestures_->menuSlice(), nullptr) << "the menu acts on the selection";
    release(x(1000), py);
    EXPECT_TRUE(gestures_->isMultiSelect()) << "kept for the menu's Delete";

    // On an unselected slice only that one is selected; the buttons must be the secondary one alone.
    press(x(7000), py, static_cast<unsigned>(PointerButton::secondary));
    release(x(7000), py);
    EXPECT_FALSE(a->selected() || b->selected());
    EXPECT_TRUE(c->selected());
    EXPECT_EQ(gestures_->menuSlice(), c);
    EXPECT_EQ(gestures_->touchSlice(), c);
    clock_ += 1000;
    press(x(1000), py, PointerButton::secondary | PointerButton::primary);
    EXPECT_FALSE(gestures_->isSecondaryPress()) << "two buttons make a primary press";
    EXPECT_EQ(gestures_->menuSlice(), c) << "only secondary presses change the menu's slice";
    release(x(1000), py);
    EXPECT_EQ(menus_.size(), 2u);
}

TEST_F(GestureTest, ASecondaryPressOnATransitionMarkNamesTheTransition) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 4000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 4000, 4000));
    auto t = join(3000, 2000, a, b);
    const double centre = y(track(EditTrackType::video));  // 20: the mark box spans y 7 (20 - 13) to 24
    const struct {
        double px, py;
        bool onMark;
    } cases[] = {{x(3500), centre, true},      {x(4500), centre, true},  {x(3500), centre - 13, true},
                 {x(3500), centre + 4, false}, {x(2900), centre, false}, {x(5000), centre, false}};
    for (const auto& c : cases) {
        press(c.px, c.py, static_cast<unsigned>(PointerButton::secondary));
        release(c.px, c.py);
        EXPECT_EQ(gestures_->menuSlice() == t, c.onMark) << c.px << "," << c.py;
        EXPECT_NE(gestures_->menuSlice(), nullptr);
    }
}

// --- Selection -------------------------------------------------------------------------------------------

TEST_F(GestureTest, TheRubberBandSelectsWhatItTouchesAndLeavesFoldedTracksAlone) {
    auto extraImage = addExtraTrack(EditTrackType::image);
    auto v1 = put(EditTrackType::video, probe("v1", EditSliceType::video, 0, 2000));
    auto v2 = put(EditTrackType::video, probe("v2", EditSliceType::video, 8000, 2000));
    auto i1 = put(EditTrackType::image, probe("i1", EditSliceType::image, 1000, 2000));
    auto hidden = probe("hidden", EditSliceType::image, 1000, 2000);
    extraImage->addEditSlice(hidden);
    auto hiddenSelected = probe("hiddenSelected", EditSliceType::image, 5000, 1000);
    extraImage->addEditSlice(hiddenSelected);
    project_->setFolded(EditTrackType::image, true);
    auto m1 = put(EditTrackType::music, probe("m1", EditSliceType::music, 1500, 1000));

    // From empty canvas in the video row (x of 4 s) to the music row at 1.2 s: the band covers the video,
    // image and music rows from 1.2 s to 4 s.
    const double top = y(track(EditTrackType::video));
    const double bottom = y(track(EditTrackType::music));
    press(x(4000), top);
    ASSERT_TRUE(temp_.isSelecting);
    hiddenSelected->setSelected(true);  // selected behind the fold after the press unselected everything
    clock_ += 400;
    moveTo(x(1200), bottom);
    EXPECT_TRUE(v1->selected());
    EXPECT_FALSE(v2->selected());
    EXPECT_TRUE(i1->selected());
    EXPECT_TRUE(m1->selected());
    EXPECT_FALSE(hidden->selected());
    EXPECT_TRUE(hiddenSelected->selected()) << "folded slices keep their flags";
    EXPECT_EQ(temp_.selectEnd, (CanvasPoint{x(1200), bottom}));
    // Shrunk back above the music row: its slice is unselected again.
    moveTo(x(1200), y(track(EditTrackType::image)));
    EXPECT_FALSE(m1->selected());
    release(x(1200), y(track(EditTrackType::image)));
    EXPECT_FALSE(temp_.isSelecting);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(GestureTest, ControlClickBuildsAGroupAndNeverUnselects) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 2000));
    auto b = put(EditTrackType::image, probe("b", EditSliceType::image, 3000, 2000));
    click(x(1000), y(track(EditTrackType::video)));
    gestures_->setControlDown(true);
    press(x(4000), y(track(EditTrackType::image)));
    EXPECT_TRUE(a->selected() && b->selected());
    EXPECT_TRUE(gestures_->isMultiSelect());
    EXPECT_TRUE(temp_.isMoving) << "a group press starts a group move";
    EXPECT_EQ(gestures_->touchMode(), TouchMode::center);
    release(x(4000), y(track(EditTrackType::image)));
    clock_ += 1000;
    click(x(1000), y(track(EditTrackType::video)));
    EXPECT_TRUE(a->selected() && b->selected()) << "Control-click on a selected slice keeps it";
    gestures_->setControlDown(false);
    click(x(1000), y(track(EditTrackType::video)));
    EXPECT_TRUE(a->selected()) << "a press on a slice of a group keeps the group";
    EXPECT_TRUE(b->selected());
    click(x(8000), y(track(EditTrackType::video)));
    EXPECT_FALSE(a->selected() || b->selected());
}

TEST_F(GestureTest, HoverMarksTheSliceUnderThePointer) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 2000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 3000, 2000));
    int notified = 0;
    QObject listener;  // ends the connection with the test body
    QObject::connect(&project_->trackNotifier(), &TrackUpdateNotifier::changed, &listener,
                     [&notified] { ++notified; });
    const double py = y(track(EditTrackType::video));
    gestures_->hover({x(1000), py});
    EXPECT_TRUE(a->hover());
    gestures_->hover({x(4000), py});
    EXPECT_FALSE(a->hover());
    EXPECT_TRUE(b->hover());
    gestures_->hover({x(4100), py});
    gestures_->exit();
    EXPECT_FALSE(b->hover());
    EXPECT_EQ(gestures_->hoverSlice(), nullptr);
    EXPECT_EQ(notified, 4) << "every hover event and the exit repaint";
}

// --- Releases: the undo step ---------------------------------------------------------------------------

TEST_F(GestureTest, AMoveOnItsTrackIsOneStepWithItsTransitionRefitAndPlacement) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 3000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 5000, 3000));
    auto c = put(EditTrackType::video, probe("c", EditSliceType::video, 9000, 1000));
    join(2000, 1000, nullptr, b);  // one-sided at b's start: moves with it
    project_->updateDuration();
    const std::string before = dump();
    // b by +1 s to [6000, 9000): meets c exactly; then +1.5 s lands over c, which is pushed.
    const double py = y(track(EditTrackType::video));
    drag({x(6000), py}, {x(6000) + dx(1500), py});
    EXPECT_EQ(b->start(), 6500);
    EXPECT_EQ(c->start(), 9500) << "pushed to b's end";
    EXPECT_EQ(project_->getTransitionByRightSlice(b.get())->start(), 6500);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(project_->duration(), 10500);
    expectUndoRedo(before, dump());
    EXPECT_EQ(a->start(), 0);
}

TEST_F(GestureTest, AMoveKeepsItsFramesAndCommitsTheLengthTheGridGives) {
    // 31 frames from 0 end at 1033; moved by two frames they run from 66 to 1100, one millisecond longer.
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 1033));
    const std::string before = dump();
    const double py = y(track(EditTrackType::video));
    drag({x(500), py}, {x(500) + dx(66), py});  // two frames on
    EXPECT_EQ(a->start(), 66);
    EXPECT_EQ(a->duration(), 1034);
    EXPECT_EQ(steps(), 1u);
    expectUndoRedo(before, dump());
}

TEST_F(GestureTest, TrimsCommitTheirEdgeAndTheInPoint) {
    auto v = tracklogictest::videoSlice("v", 2000, 4000, 10000, 1000);
    put(EditTrackType::video, v);
    const std::string before = dump();
    const double py = y(track(EditTrackType::video));
    // The left end 1 s to the right: the in-point follows, the right end stays.
    drag({x(2000), py}, {x(2000) + dx(1000), py});
    EXPECT_EQ(v->start(), 3000);
    EXPECT_EQ(v->duration(), 3000);
    EXPECT_EQ(v->offset(), 2000);
    EXPECT_EQ(steps(), 1u);
    const std::string trimmed = dump();
    expectUndoRedo(before, trimmed);
    // The right end 2 s further: 5000 long.
    drag({x(6000), py}, {x(6000) + dx(2000), py});
    EXPECT_EQ(v->duration(), 5000);
    expectUndoRedo(trimmed, dump());
    // The left end far left: the in-point stops at 0.
    drag({x(3000), py}, {x(3000) + dx(-3000), py});
    EXPECT_EQ(v->offset(), 0);
    EXPECT_EQ(v->start(), 1000);
    EXPECT_EQ(v->end(), 8000);
}

TEST_F(GestureTest, AGroupDraggedPastZeroIsLaidOutFromZeroInOrder) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 1000, 1000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 2500, 1000));
    auto c = put(EditTrackType::video, probe("c", EditSliceType::video, 4000, 2000));
    auto other = put(EditTrackType::video, probe("other", EditSliceType::video, 9000, 1000));
    for (auto& s : {a, b, c})
        s->setSelected(true);
    project_->updateDuration();
    const std::string before = dump();
    const double py = y(track(EditTrackType::video));
    press(x(3000), py);  // on b, selected: a group press
    ASSERT_TRUE(gestures_->isMultiSelect());
    clock_ += 400;
    moveTo(x(3000) + dx(-3900), py);
    EXPECT_DOUBLE_EQ(temp_.offsetX, dx(-3900));
    release(x(3000) + dx(-3900), py);
    EXPECT_EQ(a->start(), 0);
    EXPECT_EQ(b->start(), 1000) << "not before a's end";
    EXPECT_EQ(c->start(), 2000);
    EXPECT_EQ(other->start(), 9000);
    EXPECT_EQ(steps(), 1u);
    expectUndoRedo(before, dump());
}

TEST_F(GestureTest, AGroupMoveOfLessThanAMillisecondCommitsNothing) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 1033, 1000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 2500, 1000));
    a->setSelected(true);
    b->setSelected(true);
    const double py = y(track(EditTrackType::video));
    drag({x(1500), py}, {x(1500) + 0.01, py});
    EXPECT_EQ(a->start(), 1033);
    EXPECT_EQ(steps(), 0u);
}

// The moved slice m starts on the default video track between l (joined to it by a two-sided transition)
// and r; the extra video track holds d.
class CrossTrack : public InputFixture {
  protected:
    void SetUp() override {
        InputFixture::SetUp();
        if (IsSkipped()) return;
        extra_ = addExtraTrack(EditTrackType::video);
        l_ = put(EditTrackType::video, probe("l", EditSliceType::video, 0, 2000));
        m_ = put(EditTrackType::video, probe("m", EditSliceType::video, 2000, 3000));
        d_ = probe("d", EditSliceType::video, 3000, 2000);
        extra_->addEditSlice(d_);
        joined_ = join(1500, 1000, l_, m_);
        project_->updateDuration();
    }
    // Drags m by dx px down into the extra row.
    void moveDown(double dx) {
        const double from = y(track(EditTrackType::video));
        drag({x(3000), from}, {x(3000) + dx, y(extra_)});
    }
    static bool held(const EditProject& project, const std::shared_ptr<EditTransitionSlice>& transition) {
        const auto& all = project.transitions();
        return std::count(all.begin(), all.end(), transition) == 1;
    }

    std::shared_ptr<EditTrack> extra_;
    std::shared_ptr<modeltest::ProbeSlice> l_, m_, d_;
    std::shared_ptr<EditTransitionSlice> joined_;
};

TEST_F(CrossTrack, TheSliceLandsAmongTheTargetsSlicesAndDropsItsTwoSidedTransition) {
    auto single = join(4000, 1000, m_, nullptr);  // one-sided at m's end: goes with it
    const std::string before = dump();
    moveDown(0);
    EXPECT_TRUE(extra_->holds(*m_));
    EXPECT_FALSE(track(EditTrackType::video)->holds(*m_));
    // m at 2000 overlaps d [3000, 5000) on the target: d is pushed to m's end, not m onto d.
    EXPECT_EQ(m_->start(), 2000);
    EXPECT_EQ(d_->start(), 5000);
    EXPECT_FALSE(held(*project_, joined_)) << "the transition to l, left on the old track, goes";
    EXPECT_TRUE(held(*project_, single)) << "a one-sided transition stays with the slice";
    EXPECT_EQ(project_->getTransitionByLeftSlice(m_.get()), single);
    EXPECT_EQ(steps(), 1u);
    const std::string after = dump();
    expectUndoRedo(before, after);
    ChangeStack::instance().undo();
    EXPECT_TRUE(held(*project_, joined_)) << "restored once";
    EXPECT_EQ(project_->transitions().size(), 2u);
}

TEST_F(CrossTrack, ATransitionNamedTwiceIsRemovedAndRestoredOnce) {
    // m moves right and down: it leaves l's track and the gap to l grows, so both the track change and the
    // changed-transition sweep name the joined transition.
    const std::string before = dump();
    const std::size_t count = project_->transitions().size();
    moveDown(dx(2000));
    EXPECT_EQ(project_->transitions().size(), count - 1);
    ChangeStack::instance().undo();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(project_->transitions().size(), count);
    ChangeStack::instance().redo();
    EXPECT_EQ(project_->transitions().size(), count - 1);
}

TEST_F(CrossTrack, AMoveWithinTheRowsOfAnotherTypeStaysOnTheLastTrackOfItsType) {
    const double from = y(track(EditTrackType::video));
    drag({x(3000), from}, {x(3000), y(track(EditTrackType::music))});
    EXPECT_TRUE(extra_->holds(*m_)) << "held within the video rows";
}

}  // namespace
