// The project's editing operations on the real media core: splitting (times, offsets, selection and the
// transition after the cut, undone in one step), removing a slice with its transitions, clearing a project,
// the transitions re-fitted after a drag, and the stacking order (the worked examples, the slices that do not
// count, the overlap test of rotated pictures).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_video_slice.h"
#include "drawable/stacking_geometry.h"
#include "model_test_support.h"
#include "undo/add_slice_change.h"
#include "undo/add_track_change.h"
#include "undo/add_transition_change.h"
#include "undo/remove_slice_change.h"
#include "undo/remove_transition_change.h"
#include "undo/slice_duration_change.h"
#include "undo/slice_pts_change.h"
#include "undo/slice_z_change.h"

namespace {

using namespace modeltest;

// Runs EditProject's editing operations and checks both what they return and what they leave
// behind. An operation hands back a list of changes, pushStep adds that list to the one
// ChangeStack as a single group, and adding it carries it out, so one undo or redo covers the
// whole operation. Some effects come earlier, at the call itself: selection, a transition's left
// slice and re-fitted transition times. Setup goes through the same stack, so tests that undo
// often clear the history first. Stacking tests compare z changes as text, and the geometry test
// needs no project.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaCoreEnvironment);

// Takes the list by value and moves each change out, so callers hand it over with std::move and
// must not read it afterwards. Adding the group also applies it, which is why durations, z values
// and slice counts are checked only after this call.
template <typename Changes>
void pushStep(Changes changes) {
    ChangeStack::Changes step;
    for (auto& change : changes)
        step.push_back(std::move(change));
    ChangeStack::instance().addGroup(std::move(step));
}

// The project is a member, so each test gets a new one, while the ChangeStack is a singleton
// reached through instance() and is not owned here.
class EditingTest : public MediaCoreTest {
  protected:
    // Takes the first track of the type. front() on an empty list is undefined, so this works only
    // for types the project already has a track for.
    std::shared_ptr<EditTrack> track(EditTrackType type) { return project.getTypeTracks(type).front(); }
    // Without an explicit track the slice goes to the first track of the type its kind maps to.
    // The addition is recorded on the ChangeStack, so a test that undoes more than its own step
    // would take its setup back too. Returning the concrete type lets a test create and place a
    // slice in one expression.
    template <typename Slice>
    std::shared_ptr<Slice> put(std::shared_ptr<Slice> slice, std::shared_ptr<EditTrack> on = nullptr) {
        if (!on) on = track(trackTypeOf(slice->type()));
        ChangeStack::instance().add(std::make_unique<AddSliceChange>(project, on, slice));
        return slice;
    }
    // Either side may be null, which makes a transition that belongs to one slice only. Like put,
    // it records the addition as a step of its own.
    std::shared_ptr<EditTransitionSlice> link(const char* label, std::int64_t start, std::int64_t duration,
                                              const std::shared_ptr<EditSlice>& left,
                                              const std::shared_ptr<EditSlice>& right) {
        auto made = transition(label, start, duration, left, right);
        ChangeStack::instance().add(std::make_unique<AddTransitionChange>(project, made));
        return made;
    }
    // Builds a real EditImageSlice instead of a probe. The constructor takes the duration first
    // and the start last, the reverse of this helper's order, so the two are easy to swap by
    // mistake.
    static std::shared_ptr<EditImageSlice> still(const char* label, std::int64_t start,
                                                 std::int64_t duration) {
        auto slice = std::make_shared<EditImageSlice>(duration, nullptr, QStringLiteral("/m/p.png"), start);
        slice->setUuid(QString::fromLatin1(label));
        return slice;
    }

    EditProject project;
};

// --- Splitting
// ---------------------------------------------------------------------------------------------------

TEST_F(EditingTest, SplittingAVideoContinuesTheMediaInTheSecondHalf) {
    // The first argument is the duration and the last the start, so the slice covers 1000 to 7000.
    auto video = std::make_shared<EditVideoSlice>(6000, std::nullopt, QStringLiteral("/m/v.mp4"), 1000);
    video->setOffset(500);
    put(video);
    video->setSelected(true);
    // The cursor stands 4000 - 1000 = 3000 ms into the slice. The first half therefore keeps 3000
    // ms, and the second runs from 4000 to the old end at 7000 with offset 500 + 3000 = 3500.
    project.setPreviewPts(4000);
    ChangeStack::instance().clearHistory();

    auto changes = project.splitCurrentSlice();
    // One change shortens the existing slice and the other adds the second half. Both must travel
    // in one step, or an undo would leave either a gap or two overlapping slices.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(video->duration(), 6000) << "the duration changes with the step";
    EXPECT_FALSE(video->selected()) << "selection moves at once";
    pushStep(std::move(changes));
    const auto& slices = track(EditTrackType::video)->slices();
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(video->start(), 1000);
    EXPECT_EQ(video->duration(), 3000);
    EXPECT_EQ(video->offset(), 500);
    const auto second = std::dynamic_pointer_cast<EditVideoSlice>(slices[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start(), 4000);
    EXPECT_EQ(second->duration(), 3000);
    EXPECT_EQ(second->offset(), 3500);
    EXPECT_TRUE(second->selected());
    EXPECT_EQ(second->path(), video->path());

    // The single undo removes the second half and gives the first its 6000 ms back. The offset of
    // the first half is the same throughout, because its media still begins at the same place.
    ChangeStack::instance().undo();
    ASSERT_EQ(track(EditTrackType::video)->slices().size(), 1u);
    EXPECT_EQ(video->duration(), 6000);
    EXPECT_EQ(video->offset(), 500);
    ChangeStack::instance().redo();
    EXPECT_EQ(track(EditTrackType::video)->slices().size(), 2u);
    EXPECT_EQ(video->duration(), 3000);
}

// The slice covers 1000 to 4000. A split needs a point strictly inside a selected slice, and
// otherwise returns an empty list instead of a change that does nothing.
TEST_F(EditingTest, ACutOnAnEdgeOrWithoutOneCurrentSliceDoesNothing) {
    auto music = put(std::make_shared<EditMusicSlice>(3000, QStringLiteral("/m/a.wav"), 1000));
    music->setSelected(true);
    // Cursors 0 and 5000 miss the slice altogether. A cut at 1000 would make a first half of 0 ms,
    // and one at 4000 a second half of 0 ms.
    for (const std::int64_t cursor : {0, 1000, 4000, 5000}) {
        project.setPreviewPts(cursor);
        EXPECT_TRUE(project.splitCurrentSlice().empty()) << cursor;
    }
    // splitSlice is given its slice and time directly, so it has to refuse the two edges by
    // itself, whatever the cursor and the selection are.
    EXPECT_TRUE(project.splitSlice(track(EditTrackType::music), music, 1000).empty());
    EXPECT_TRUE(project.splitSlice(track(EditTrackType::music), music, 4000).empty());
    music->setSelected(false);
    project.setPreviewPts(2000);
    EXPECT_TRUE(project.splitCurrentSlice().empty()) << "no selected slice under the cursor";

    // A music slice's copy carries its media on too.
    music->setSelected(true);
    music->setOffset(250);
    pushStep(project.splitCurrentSlice());
    const auto& slices = track(EditTrackType::music)->slices();
    ASSERT_EQ(slices.size(), 2u);
    // The cut at 2000 lies 1000 ms into the slice, so the offset becomes 250 + 1000 = 1250 and
    // 4000 - 2000 = 2000 ms remain.
    EXPECT_EQ(slices[1]->offset(), 1250);
    EXPECT_EQ(slices[1]->start(), 2000);
    EXPECT_EQ(slices[1]->duration(), 2000);
}

TEST_F(EditingTest, TheTransitionAfterACutPictureFollowsTheSecondHalf) {
    auto left = put(still("left", 0, 4000));
    auto right = put(still("right", 4000, 2000));
    // The transition runs from 3500 to 4500, across the join at 4000. After a cut at 1000 the end
    // of the picture at 4000 belongs to the second half, so the transition has to be attached to
    // that half.
    auto fade = link("fade", 3500, 1000, left, right);
    left->setSelected(true);
    project.setPreviewPts(1000);
    ChangeStack::instance().clearHistory();

    auto changes = project.splitCurrentSlice();
    // Two changes make the split and the third hands the transition over to the new slice.
    ASSERT_EQ(changes.size(), 3u);
    const auto second = fade->leftSlice();
    ASSERT_TRUE(second && second != left) << "the transition's left slice is the second half at once";
    pushStep(std::move(changes));
    EXPECT_EQ(fade->leftSlice(), second);
    EXPECT_EQ(fade->rightSlice(), right);
    // The lookup by left slice must no longer find the transition under the shortened first half,
    // or later edits of that half would move a transition it does not touch.
    EXPECT_EQ(project.getTransitionByLeftSlice(left.get()), nullptr);
    // The link was already changed before the step was pushed, yet the undo restores the old left
    // slice, so the change has to remember the slice from before the split.
    ChangeStack::instance().undo();
    EXPECT_EQ(fade->leftSlice(), left);
    EXPECT_EQ(fade->rightSlice(), right);
    EXPECT_EQ(left->duration(), 4000);
    ChangeStack::instance().redo();
    EXPECT_EQ(fade->leftSlice(), second);
}

// --- Removing and clearing
// ------------------------------------------------------------------------------------

TEST_F(EditingTest, RemovingAPictureTakesTheTransitionsAtItsEndsFirst) {
    auto a = put(probe("a", EditSliceType::image, 0, 2000));
    auto b = put(probe("b", EditSliceType::image, 2000, 2000));
    auto c = put(probe("c", EditSliceType::image, 4000, 2000));
    auto before = link("before", 1500, 1000, a, b);
    auto after = link("after", 3500, 1000, b, c);
    // The cursor lies inside b, which covers 2000 to 4000. This is the slice whose return to the
    // scene is checked after the undo.
    project.setPreviewPts(2500);
    ChangeStack::instance().clearHistory();

    auto changes = project.removeSlice(b);
    ASSERT_EQ(changes.size(), 3u);
    // The position in the list matters here, not just the kinds: the transition after b, then the
    // one before it, and b itself last, so no step removes a slice while a transition still refers
    // to it.
    const auto* first = dynamic_cast<const RemoveTransitionChange*>(changes[0].get());
    const auto* second = dynamic_cast<const RemoveTransitionChange*>(changes[1].get());
    const auto* last = dynamic_cast<const RemoveSliceChange*>(changes[2].get());
    ASSERT_TRUE(first && second && last);
    EXPECT_EQ(first->transition(), after);
    EXPECT_EQ(second->transition(), before);
    EXPECT_EQ(last->slice(), b);
    pushStep(std::move(changes));
    EXPECT_TRUE(project.transitions().empty());
    EXPECT_EQ(track(EditTrackType::image)->slices().size(), 2u);
    ChangeStack::instance().undo();
    // The slice comes back at the track's end (a track's list order carries no meaning).
    EXPECT_TRUE(track(EditTrackType::image)->holds(*b));
    ASSERT_EQ(project.transitions().size(), 2u);
    EXPECT_EQ(project.getTransitionByLeftSlice(b.get()), after);
    EXPECT_EQ(project.getTransitionByRightSlice(b.get()), before);
    EXPECT_TRUE(inScene(project, *b));

    // A transition by itself; one not in the list, a slice on no track and an unknown kind give nothing.
    auto own = project.removeSlice(before);
    // removeSlice also accepts a transition and then returns just that one removal. The result is
    // never pushed, so both transitions stay in the project for the checks that follow.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(dynamic_cast<const RemoveTransitionChange*>(own[0].get()));
    EXPECT_TRUE(project.removeSlice(transition("loose", 0, 100, a, b)).empty());
    EXPECT_TRUE(project.removeSlice(probe("nowhere", EditSliceType::image, 0, 100)).empty());
    EXPECT_TRUE(project.removeSlice(probe("odd", EditSliceType::unknow, 0, 100)).empty());
    // Sound slices have no transitions.
    auto music = put(probe("m", EditSliceType::music, 0, 100, ProbeSlice::Item::Without));
    EXPECT_EQ(project.removeSlice(music).size(), 1u);
    EXPECT_TRUE(project.removeTransitionBySrcSlice(*music).empty());
}

TEST_F(EditingTest, ClearingEmptiesTheProjectInOneUndoableStep) {
    auto extraChange = project.addTrack(EditTrackType::text);
    // The track is taken from the change before the change is moved into the stack, since
    // extraChange is null after the move.
    auto extra = extraChange->track();
    ChangeStack::instance().add(std::move(extraChange));
    auto v = put(probe("v", EditSliceType::video, 0, 3000));
    auto i = put(probe("i", EditSliceType::image, 1000, 3000));
    auto t = put(probe("t", EditSliceType::text, 0, 1000), extra);
    link("x", 2500, 500, v, i);
    // Selection and cursor are no part of the history: removal unselects, an empty project moves the cursor.
    project.setPreviewPts(0);
    ChangeStack::instance().clearHistory();
    // Taken after all setup, cursor included, so the comparison after the undo covers the whole
    // dumped state and not only the number of slices.
    const std::string start = dumpProject(project);

    auto step = project.clear();
    EXPECT_EQ(step.size(), 4u) << "three slices, then the transition";
    // This call's result is only counted and then dropped. The loop below can ask again because a
    // returned change does nothing until it is pushed.
    EXPECT_EQ(project.clearTrack().size(), 1u);
    for (auto& change : project.clearTrack())
        step.push_back(std::move(change));
    pushStep(std::move(step));
    EXPECT_TRUE(project.isEmpty());
    EXPECT_TRUE(project.transitions().empty());
    // There were two text tracks, the project's own and the extra one. Clearing removes the extra
    // one and keeps the first, so the type still has a track to put slices on.
    EXPECT_EQ(project.getTrackCount(EditTrackType::text), 1);
    EXPECT_EQ(project.duration(), 0);
    ChangeStack::instance().undo();
    EXPECT_EQ(dumpProject(project), start);

    v->setSelected(true);
    t->setSelected(true);
    project.unSelectedAll();
    EXPECT_TRUE(project.selectedSlices().empty());
}

TEST_F(EditingTest, ACopyStartsWhereItIsPutAndOtherwiseMatches) {
    auto music = put(std::make_shared<EditMusicSlice>(3000, QStringLiteral("/m/a.wav"), 1000));
    music->setOffset(70);
    // Only the start is taken from the argument. The copy is added by the returned change, not by
    // this call.
    auto change = project.copySlice(track(EditTrackType::music), *music, 9000);
    ChangeStack::instance().add(std::move(change));
    const auto& slices = track(EditTrackType::music)->slices();
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[1]->start(), 9000);
    EXPECT_EQ(slices[1]->duration(), 3000);
    EXPECT_EQ(slices[1]->offset(), 70);
    // The project's duration is the end of its last slice, 9000 + 3000, and not the sum of the
    // slice durations, which would be 6000.
    EXPECT_EQ(project.duration(), 12000);
}

// --- Transitions around a drag
// ---------------------------------------------------------------------------------

TEST_F(EditingTest, TransitionsFitTheirSlicesAgainAfterADrag) {
    auto left = put(probe("L", EditSliceType::video, 0, 2000));
    auto right = put(probe("R", EditSliceType::video, 2000, 2000));
    auto lone = put(probe("Z", EditSliceType::image, 6000, 1000));
    auto fade = link("T", 1500, 1000, left, right);
    auto tail = link("U", 6500, 800, lone, nullptr);
    auto head = link("H", 5800, 600, nullptr, lone);
    ChangeStack::instance().clearHistory();
    // The times must be recorded before any slice is touched, since the later calls compare with
    // them. Here left ends at 2000 where right starts, so the gap is 0, and the transition starts
    // 2000 - 1500 = 500 ms before the cut.
    project.recordTransitionTime();
    EXPECT_EQ(fade->recordedGap(), 0);
    EXPECT_EQ(fade->recordedLeadIn(), 500);

    // The left slice trimmed to 1000 ms: the transition keeps its lead-in and moves with the cut.
    left->setDuration(1000);
    // The cut is now at 1000, so the new start is 1000 - 500 = 500. The duration still fits, which
    // leaves only one change in the list.
    auto refit = project.updateTransitionSlicePts(left);
    ASSERT_EQ(refit.size(), 1u);
    EXPECT_TRUE(dynamic_cast<const SlicePtsChange*>(refit[0].get()));
    EXPECT_EQ(fade->start(), 500) << "applied at once";
    EXPECT_EQ(fade->duration(), 1000);
    // Right still starts at 2000 while left ends at 1000, so the gap is 1000 against the recorded
    // 0. The returned removal is not pushed, so the transition is still there for the next case.
    auto removed = project.removeChangedTransition();
    ASSERT_EQ(removed.size(), 1u) << "the gap grew";
    EXPECT_EQ(dynamic_cast<const RemoveTransitionChange*>(removed[0].get())->transition(), fade);

    // The right slice trimmed to 300 ms: the transition before it shortens to the lead-in and what is left.
    left->setDuration(2000);
    fade->setStart(1500);
    right->setDuration(300);
    refit = project.updateTransitionSlicePts(right);
    ASSERT_EQ(refit.size(), 1u);
    EXPECT_TRUE(dynamic_cast<const SliceDurationChange*>(refit[0].get()));
    // The lead-in of 500 plus the 300 ms left of the right slice gives 800.
    EXPECT_EQ(fade->duration(), 800);
    EXPECT_EQ(fade->start(), 1500);
    // The new duration is already in place, so applying the step changes nothing. What counts is
    // that the change carries the earlier value, 1000, for the undo.
    pushStep(std::move(refit));
    ChangeStack::instance().undo();
    EXPECT_EQ(fade->duration(), 1000) << "the step records what was applied";

    // Slices overlapping after the drag lose their transition; a transition with one slice never goes here.
    right->setStart(1800);
    EXPECT_EQ(project.removeChangedTransition().size(), 1u);
    right->setStart(2000);
    EXPECT_TRUE(project.removeChangedTransition().empty());

    // One-sided transitions: the one after a slice ends with it, the one before starts with it.
    lone->setStart(7000);
    lone->setDuration(500);
    refit = project.updateTransitionSlicePts(lone);
    ASSERT_EQ(refit.size(), 4u) << "after's duration and start, before's start and duration";
    EXPECT_EQ(tail->duration(), 500);
    EXPECT_EQ(tail->start(), 7000);
    EXPECT_EQ(head->start(), 7000);
    EXPECT_EQ(head->duration(), 500);
    EXPECT_TRUE(project.updateTransitionSlicePts(put(probe("m", EditSliceType::music, 0, 10))).empty());
}

// --- Stacking order
// --------------------------------------------------------------------------------------------

class StackingTest : public EditingTest {
  protected:
    // Visible and selectable are both set because a slice lacking either does not count in the
    // stacking order. The item is dereferenced without a check, so the kind must be one whose
    // probe has a scene item. The z value is set directly and is not part of the history.
    std::shared_ptr<ProbeSlice> at(const char* label, EditSliceType type, double x, double y,
                                   std::int32_t z) {
        auto slice = put(probe(label, type, 0, 5000));
        const nimbic::GsItem& item = *slice->gsItem();
        item.setPos({x, y});
        item.setVisible(true);
        item.setSelectable(true);
        slice->setZ(z);
        return slice;
    }
    // Writes the changes in list order, so one string comparison checks the slices, the old and
    // new values and the sequence. Any other kind of change gives a fixed text that matches no
    // expected list.
    static std::string moves(const std::vector<std::unique_ptr<Change>>& changes) {
        std::string out;
        for (const auto& change : changes) {
            const auto* z = dynamic_cast<const SliceZChange*>(change.get());
            if (!z) return "not a z change";
            out += labelOf(z->slice()) + " " + std::to_string(z->before()) + "->" +
                   std::to_string(z->after()) + "; ";
        }
        return out;
    }
};

TEST_F(StackingTest, DownALevelPassesTheNearestOverlappingSliceBelow) {
    auto slice = at("S", EditSliceType::video, 0, 0, 10);
    auto x = at("X", EditSliceType::image, 500, 0, 8);   // between, far away
    auto y = at("Y", EditSliceType::video, -500, 0, 7);  // between, far away
    auto p = at("p", EditSliceType::image, 20, 10, 5);
    auto w = at("W", EditSliceType::video, 5, 5, 3);  // overlaps, but below p
    auto changes = project.moveToNext(slice);
    // The levels in use from S down to p are 10, 8, 7 and 5. S takes p's level 5 and each of the
    // others moves up to the next one, so no new z value appears and W at 3 stays untouched. X and
    // Y move although they do not overlap S, which keeps their order relative to p.
    EXPECT_EQ(moves(changes), "X 8->10; Y 7->8; p 5->7; S 10->5; ");
    pushStep(std::move(changes));
    EXPECT_EQ(slice->z(), 5);
    EXPECT_EQ(p->z(), 7);
    EXPECT_EQ(x->z(), 10);
    EXPECT_EQ(y->z(), 8);
    EXPECT_EQ(w->z(), 3);
    // The history also holds the five added slices, but one undo takes back only the newest step,
    // so the slices stay and just their levels return.
    ChangeStack::instance().undo();
    EXPECT_EQ(slice->z(), 10);
    EXPECT_EQ(p->z(), 5);
    EXPECT_EQ(x->z(), 8);
    EXPECT_EQ(y->z(), 7);
}

TEST_F(StackingTest, UpALevelPassesTheNearestOverlappingSliceAbove) {
    auto slice = at("S", EditSliceType::image, 0, 0, 5);
    at("X", EditSliceType::video, 500, 0, 7);
    at("Y", EditSliceType::video, -500, 0, 8);
    at("p", EditSliceType::video, 10, 0, 10);
    at("q", EditSliceType::video, 0, 10, 12);  // overlaps, but above p
    // The mirror case over the levels 5, 7, 8 and 10: S rises to p's level 10 and the others each
    // sink by one, while q at 12 keeps its place. moveToPrevious goes up and moveToNext down.
    EXPECT_EQ(moves(project.moveToPrevious(slice)), "X 7->5; Y 8->7; p 10->8; S 5->10; ");
}

TEST_F(StackingTest, HiddenUnselectableOtherKindAndLowestSlicesDoNotMove) {
    auto slice = at("S", EditSliceType::video, 0, 0, 10);
    auto p = at("p", EditSliceType::video, 0, 0, 5);
    auto subtitle = at("t", EditSliceType::text, 0, 0, 4);
    // The subtitle at 4 overlaps p from below, but it lies on a text track and is not counted for
    // a video.
    EXPECT_TRUE(project.moveToNext(p).empty()) << "the lowest overlapping slice";
    EXPECT_TRUE(project.moveToNext(subtitle).empty()) << "a subtitle looks at text tracks only";
    p->gsItem()->setVisible(false);
    EXPECT_TRUE(project.moveToNext(slice).empty()) << "hidden";
    p->gsItem()->setVisible(true);
    p->gsItem()->setSelectable(false);
    EXPECT_TRUE(project.moveToNext(slice).empty()) << "not selectable";
    p->gsItem()->setSelectable(true);
    // With p eligible again and nothing between the two levels, the move is a plain swap of S and
    // p.
    EXPECT_EQ(project.moveToNext(slice).size(), 2u);
    EXPECT_TRUE(
        project.moveToNext(put(probe("m", EditSliceType::music, 0, 10, ProbeSlice::Item::Without))).empty());
}

// Uses plain TEST, so the name project further down means the free function. Inside an EditingTest
// the member of that name would hide it.
TEST(StackingGeometry, CornersTurnOnlyByWholeDegreesAndTouchingCountsOnlyWhenTurned) {
    const nimbic::Offset centre{10, 20};
    const nimbic::Size size{40, 20};
    const Corners plain = getVertices(centre, size, 0);
    // Corner 0 is the centre minus half the size, (10 - 20, 20 - 10), and corner 2 is the opposite
    // one, the centre plus half the size.
    EXPECT_EQ(plain[0], (nimbic::Offset{-10, 10}));
    EXPECT_EQ(plain[2], (nimbic::Offset{30, 30}));
    const double degree = std::numbers::pi / 180;
    EXPECT_EQ(getVertices(centre, size, 2 * std::numbers::pi), plain) << "360 degrees";
    EXPECT_EQ(getVertices(centre, size, 0.5 * degree), plain) << "cut to 0 whole degrees";
    EXPECT_NE(getVertices(centre, size, 1 * degree), plain);
    const Corners quarter = getVertices(centre, size, 90 * degree);
    // Corner 0 lies at (-20, -10) from the centre. A quarter turn takes that to (10, -20), which
    // gives (20, 0). Sine and cosine round, hence the tolerance.
    EXPECT_NEAR(quarter[0].x, 20, 1e-9);
    EXPECT_NEAR(quarter[0].y, 0, 1e-9);

    const Corners a = getVertices({0, 0}, {10, 10}, 0);
    const Corners besideA = getVertices({10, 0}, {10, 10}, 0);
    EXPECT_FALSE(isIntersecting(a, besideA)) << "sharing an edge, both unturned";
    // A half turn leaves the same outline, from 5 to 15 in x, so only the angle makes the shared
    // edge count here.
    EXPECT_TRUE(isIntersecting(a, getVertices({10, 0}, {10, 10}, std::numbers::pi)))
        << "touching when turned";
    EXPECT_TRUE(isIntersecting(a, getVertices({9, 0}, {10, 10}, 0)));
    EXPECT_FALSE(isIntersecting(a, getVertices({30, 0}, {10, 10}, std::numbers::pi / 4)));
    // The turned square reaches left to 11 - 7.07 = 3.93, inside the edge of a at 5. Unturned it
    // would begin at 6 and miss.
    EXPECT_TRUE(isIntersecting(a, getVertices({11, 0}, {10, 10}, std::numbers::pi / 4)))
        << "a turned square's corner reaches 7.07 from its centre";
    // Projecting the corners on an axis gives the lowest and highest position along it. On the x
    // axis that is the square's own extent.
    const auto [low, high] = project(a, {1, 0});
    EXPECT_EQ(low, -5);
    EXPECT_EQ(high, 5);
}

}  // namespace
