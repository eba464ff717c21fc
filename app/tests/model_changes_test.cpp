// Every change class of the structure, timing, stacking, transition pairs and materials, pushed through the
// undo stack as do, undo, redo: the project's observable state after undo equals the state before, and after
// redo the state after do. Then the cases where a change's own rules matter (track positions, missing
// targets, transitions touching a removed track, material positions).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model_test_support.h"
#include "undo/add_material_change.h"
#include "undo/add_slice_change.h"
#include "undo/add_track_change.h"
#include "undo/add_transition_change.h"
#include "undo/edit_transition_slice_change.h"
#include "undo/remove_material_change.h"
#include "undo/remove_slice_change.h"
#include "undo/remove_slices_change.h"
#include "undo/remove_track_change.h"
#include "undo/remove_transition_change.h"
#include "undo/slice_duration_change.h"
#include "undo/slice_offset_change.h"
#include "undo/slice_pts_change.h"
#include "undo/slice_z_change.h"

namespace {

using namespace modeltest;

// Runs while globals are set up, before the tests start, as GoogleTest requires. GoogleTest takes
// ownership of the environment, and the variable exists only to make the call happen.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaCoreEnvironment);

// A project with two video tracks and an image track, slices on each, one transition between the first two
// video slices, the cursor at 1500 and two materials.
struct Fixture {
    // Declared first because the track members below are initialised from it, in declaration
    // order.
    EditProject project;
    // Sticker scanning is off and the folder does not exist, so the list holds just what the tests
    // put in and index 0 is "/m/a.mp4".
    ResourceModel materials{ResourceModel::Options{
        .stickerFolder = QStringLiteral("/nonexistent/gif"), .mediaImported = {}, .scanStickers = false}};
    std::shared_ptr<EditTrack> video = project.getTypeTracks(EditTrackType::video)[0];
    std::shared_ptr<EditTrack> image = project.getTypeTracks(EditTrackType::image)[0];
    std::shared_ptr<EditTrack> extra;
    // The numbers are start and duration: v1 covers 0 to 2000, v2 2000 to 4000, v3 1000 to 4000
    // and i1 500 to 5500. The project is therefore 5500 long at first, and the checks below count
    // from these ends.
    std::shared_ptr<ProbeSlice> v1 = probe("v1", EditSliceType::video, 0, 2000);
    std::shared_ptr<ProbeSlice> v2 = probe("v2", EditSliceType::video, 2000, 2000);
    std::shared_ptr<ProbeSlice> v3 = probe("v3", EditSliceType::video, 1000, 3000);
    std::shared_ptr<ProbeSlice> i1 = probe("i1", EditSliceType::image, 500, 5000);
    std::shared_ptr<EditTransitionSlice> t1;

    // Builds the project through the same changes the tests exercise, then forgets the steps, so
    // that a test starts with an empty history and its undo cannot reach into this setup.
    Fixture() {
        ChangeStack& stack = ChangeStack::instance();
        auto addTrack = project.addTrack(EditTrackType::video);
        // Taken before the change is moved into the stack, after which addTrack is empty.
        extra = addTrack->track();
        stack.add(std::move(addTrack));
        stack.add(std::make_unique<AddSliceChange>(project, video, v1));
        stack.add(std::make_unique<AddSliceChange>(project, video, v2));
        stack.add(std::make_unique<AddSliceChange>(project, extra, v3));
        stack.add(std::make_unique<AddSliceChange>(project, image, i1));
        t1 = transition("t1", 1500, 1000, v1, v2);
        stack.add(std::make_unique<AddTransitionChange>(project, t1));
        stack.add(std::make_unique<AddMaterialChange>(
            materials, std::make_shared<EditMaterialData>(EditMaterialType::video, "/m/a.mp4")));
        stack.add(std::make_unique<AddMaterialChange>(
            materials, std::make_shared<EditMaterialData>(EditMaterialType::image, "/m/b.png")));
        // At 1500 the cursor lies on v1, v3, i1 and t1 but not on v2, which is why several cases
        // check what is shown or hidden there.
        project.setPreviewPts(1500);
        stack.clearHistory();
    }

    // Project and materials go into one string, so a step that disturbs the other part shows up as
    // well.
    std::string state() const { return dumpProject(project) + "materials " + dumpMaterials(materials); }
};

// make builds the step without running it, though it may first set something directly, such as a
// fold or a selection. The state before is taken ahead of make, so such settings are not part of
// it.
struct ChangeCase {
    const char* name;
    // Builds the step to push; the step's check runs on the state after do.
    std::function<ChangeStack::Changes(Fixture&)> make;
    std::function<void(Fixture&)> checkDone;
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

// The list owns its changes through unique_ptr, which cannot be copied out of a braced list, so
// the change is moved in.
ChangeStack::Changes one(std::unique_ptr<Change> change) {
    ChangeStack::Changes changes;
    changes.push_back(std::move(change));
    return changes;
}

// WithParamInterface adds the parameter to a fixture that already has its own base.
class ChangeRoundTrip : public MediaCoreTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeRoundTrip, UndoRestoresTheStateBeforeAndRedoTheStateAfter) {
    Fixture f;
    ChangeStack& stack = ChangeStack::instance();
    const std::string before = f.state();
    stack.addGroup(GetParam().make(f));
    const std::string after = f.state();
    // A change that did nothing would pass the comparisons below, so the test stops here instead.
    ASSERT_NE(after, before) << "the change changed nothing:\n" << before;
    // Must come before the undo, as it looks at the done state. A failing ASSERT inside it leaves
    // only that function, and the round trip still goes on.
    GetParam().checkDone(f);
    stack.undo();
    EXPECT_EQ(f.state(), before);
    stack.redo();
    EXPECT_EQ(f.state(), after);
    // The second undo follows a redo rather than the first run, so it catches a change whose redo
    // does not record again what its undo needs.
    stack.undo();
    EXPECT_EQ(f.state(), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, ChangeRoundTrip,
    ::testing::Values(
        ChangeCase{"AddTrack",
                   [](Fixture& f) {
                       // Folded beforehand, so that the unfolding checked below is the work of the
                       // change.
                       f.project.setFolded(EditTrackType::video, true);
                       return one(f.project.addTrack(EditTrackType::video));
                   },
                   [](Fixture& f) {
                       ASSERT_EQ(f.project.getTrackCount(EditTrackType::video), 3);
                       EXPECT_FALSE(f.project.isFolded(EditTrackType::video)) << "the type is unfolded";
                   }},
        ChangeCase{"RemoveTrack", [](Fixture& f) { return f.project.removeTrack(f.extra); },
                   [](Fixture& f) {
                       // Only the default video track remains. The slice v3 outlives the removal
                       // through the fixture, so its item and its one decoder close can still be
                       // looked at.
                       EXPECT_EQ(f.project.getTrackCount(EditTrackType::video), 1);
                       EXPECT_FALSE(inScene(f.project, *f.v3));
                       EXPECT_FALSE(f.v3->itemVisible());
                       EXPECT_EQ(f.v3->decoderCloses, 1);
                   }},
        ChangeCase{"AddSlice",
                   [](Fixture& f) {
                       return one(std::make_unique<AddSliceChange>(
                           f.project, f.image, probe("new", EditSliceType::image, 1000, 9000)));
                   },
                   [](Fixture& f) {
                       // The new slice runs from 1000 to 10000, past i1's end at 5500, and so sets
                       // the length.
                       EXPECT_EQ(f.project.duration(), 10'000);
                       EXPECT_TRUE(f.image->slices().back()->gsItem()->isVisible()) << "shown at the cursor";
                   }},
        ChangeCase{"RemoveSlice",
                   [](Fixture& f) {
                       // Selected first, so that the check below shows the removal clearing the
                       // selection.
                       f.i1->setSelected(true);
                       return one(std::make_unique<RemoveSliceChange>(f.project, f.image, f.i1));
                   },
                   [](Fixture& f) {
                       EXPECT_FALSE(f.i1->selected());
                       EXPECT_FALSE(f.i1->itemVisible());
                       EXPECT_FALSE(inScene(f.project, *f.i1));
                       EXPECT_EQ(f.i1->decoderCloses, 1);
                       // i1 ended last, at 5500; without it v2 and v3 both end at 4000.
                       EXPECT_EQ(f.project.duration(), 4000);
                   }},
        // The track keeps its order: a slice taken from before others comes back at its place, and many
        // taken at once come back in their order.
        ChangeCase{
            "RemoveTheFirstSliceOfATrack",
            [](Fixture& f) { return one(std::make_unique<RemoveSliceChange>(f.project, f.video, f.v1)); },
            [](Fixture& f) { EXPECT_EQ(f.video->slices().front(), f.v2); }},
        ChangeCase{"RemoveSlicesAtOnce",
                   [](Fixture& f) {
                       // Each placement names a track and a slice on it, so one change can take
                       // slices from several tracks. v2 stays alone on the video track.
                       return one(std::make_unique<RemoveSlicesChange>(
                           f.project,
                           std::vector<RemoveSlicesChange::Placement>{{f.video, f.v1}, {f.image, f.i1}}));
                   },
                   [](Fixture& f) { EXPECT_EQ(f.video->slices().size(), 1u); }},
        ChangeCase{"AddTransition",
                   [](Fixture& f) {
                       // A transition may have just one side: here v2 on the left and nothing on
                       // the right.
                       return one(std::make_unique<AddTransitionChange>(
                           f.project, transition("t2", 3000, 1200, f.v2, nullptr)));
                   },
                   [](Fixture& f) {
                       ASSERT_EQ(f.project.transitions().size(), 2u);
                       // The new transition stands after t1 in the list, and looking up v2 as a
                       // left slice must find it, not t1, which has v2 on its right.
                       EXPECT_EQ(f.project.getTransitionByLeftSlice(f.v2.get()), f.project.transitions()[1]);
                       EXPECT_FALSE(f.project.transitions()[1]->gsItem()->isVisible()) << "not at the cursor";
                   }},
        ChangeCase{"RemoveTransition",
                   [](Fixture& f) {
                       // As with a slice, selected first so that the cleared selection proves
                       // something.
                       f.t1->setSelected(true);
                       return one(std::make_unique<RemoveTransitionChange>(f.project, f.t1));
                   },
                   [](Fixture& f) {
                       EXPECT_TRUE(f.project.transitions().empty());
                       EXPECT_FALSE(f.t1->gsItem()->isVisible());
                       EXPECT_FALSE(f.t1->selected());
                       EXPECT_FALSE(inScene(f.project, *f.t1));
                   }},
        ChangeCase{"SlicePts",
                   [](Fixture& f) { return one(std::make_unique<SlicePtsChange>(f.project, f.v1, 0, 6000)); },
                   [](Fixture& f) {
                       // v1 now covers 6000 to 8000. It sets the project's length and no longer
                       // lies under the cursor at 1500.
                       EXPECT_EQ(f.v1->start(), 6000);
                       EXPECT_EQ(f.project.duration(), 8000);
                       EXPECT_FALSE(f.v1->itemVisible()) << "moved off the cursor";
                   }},
        ChangeCase{
            "SliceDuration",
            [](Fixture& f) { return one(std::make_unique<SliceDurationChange>(f.project, f.i1, 5000, 700)); },
            [](Fixture& f) {
                // i1 now covers 500 to 1200 and ends before the cursor at 1500, so it is hidden.
                EXPECT_EQ(f.i1->duration(), 700);
                EXPECT_FALSE(f.i1->itemVisible());
            }},
        ChangeCase{
            "SliceOffset",
            [](Fixture& f) { return one(std::make_unique<SliceOffsetChange>(f.project, f.v1, 0, 450)); },
            [](Fixture& f) {
                EXPECT_EQ(f.v1->offset(), 450);
                // The slice still covers 0 to 2000, so it is read again. The position recorded is
                // the cursor's own 1500, not 1950 with the offset added.
                EXPECT_EQ(f.v1->reads.back(), 1500) << "re-read at the cursor it covers";
            }},
        ChangeCase{"SliceZ",
                   [](Fixture& f) {
                       // One above v3, so v1 has to pass it in the stacking order.
                       return one(std::make_unique<SliceZChange>(f.project, f.v1, f.v1->z(), f.v3->z() + 1));
                   },
                   [](Fixture& f) {
                       EXPECT_GT(f.v1->z(), f.v3->z());
                       const auto items = f.project.gsScene().items();
                       // The place of a slice's item in the scene's list, matched by handle. A
                       // greater z alone would not show that the list was sorted again.
                       const auto position = [&items](const EditSlice& slice) {
                           for (std::size_t i = 0; i < items.size(); ++i)
                               if (items[i].handle() == slice.gsItem()->handle()) return i;
                           return items.size();
                       };
                       EXPECT_GT(position(*f.v1), position(*f.v3)) << "the scene is re-sorted";
                   }},
        ChangeCase{"EditTransitionSlice",
                   [](Fixture& f) {
                       // The old pair comes first and the new one second. The new pair names no
                       // right slice, so the transition ends up with none.
                       return one(std::make_unique<EditTransitionSliceChange>(
                           f.t1, WeakTransition{f.v1, f.v2}, WeakTransition{.leftSlice = f.v3}));
                   },
                   [](Fixture& f) {
                       EXPECT_EQ(f.t1->leftSlice(), f.v3);
                       EXPECT_EQ(f.t1->rightSlice(), nullptr);
                       // The lookup has to follow the new pair: v1 is no longer the left slice of
                       // a transition.
                       EXPECT_EQ(f.project.getTransitionByLeftSlice(f.v1.get()), nullptr);
                   }},
        ChangeCase{"AddMaterial",
                   [](Fixture& f) {
                       // Appended last; the dump writes a space after each name, which explains
                       // the one at the end.
                       return one(std::make_unique<AddMaterialChange>(
                           f.materials,
                           std::make_shared<EditMaterialData>(EditMaterialType::subtitle, "Title")));
                   },
                   [](Fixture& f) { EXPECT_EQ(dumpMaterials(f.materials), "/m/a.mp4 /m/b.png Title "); }},
        ChangeCase{"RemoveMaterial",
                   [](Fixture& f) {
                       return one(
                           std::make_unique<RemoveMaterialChange>(f.materials, f.materials.materials()[0]));
                   },
                   [](Fixture& f) { EXPECT_EQ(dumpMaterials(f.materials), "/m/b.png "); }}),
    [](const auto& info) { return std::string(info.param.name); });

class ChangeRules : public MediaCoreTest {};

TEST_F(ChangeRules, RemovingATrackTakesTheTransitionsTouchingItsSlicesInOneStep) {
    Fixture f;
    auto across = transition("across", 1800, 400, f.v3, f.v2);  // from the extra track into the default one
    ChangeStack::instance().add(std::make_unique<AddTransitionChange>(f.project, across));
    const std::string before = f.state();
    // removeTrack only returns the changes. Nothing leaves the project until they are pushed as a
    // group.
    auto changes = f.project.removeTrack(f.extra);
    ASSERT_EQ(changes.size(), 2u) << "the transition touching v3, then the track";
    ChangeStack::instance().addGroup(std::move(changes));
    ASSERT_EQ(f.project.transitions().size(), 1u);
    EXPECT_EQ(f.project.transitions()[0], f.t1) << "transitions between other slices stay";
    EXPECT_FALSE(inScene(f.project, *across));
    // The added transition and the removal. The removal counts once although its group holds two
    // changes, so a single undo brings back both the track and the transition.
    EXPECT_EQ(ChangeStack::instance().undoCount(), 2u) << "one step";
    ChangeStack::instance().undo();
    EXPECT_EQ(f.state(), before);
}

TEST_F(ChangeRules, ADefaultTrackOrOneOutsideTheProjectIsNotRemoved) {
    Fixture f;
    // An empty list is the refusal. This is the project's first video track, which has to stay.
    EXPECT_TRUE(f.project.removeTrack(f.video).empty());
    EXPECT_TRUE(
        f.project.removeTrack(std::make_shared<EditTrack>(TrackRole::Extra, nullptr, EditTrackType::image))
            .empty());
}

TEST_F(ChangeRules, UndoingTrackRemovalsRestoresTheirPositionsAndItems) {
    Fixture f;
    ChangeStack& stack = ChangeStack::instance();
    auto second = f.project.addTrack(EditTrackType::video);
    auto third = second->track();
    stack.add(std::move(second));
    // Put on the track directly, without a change, so the history holds no step for it. It covers
    // 1000 to 1800 and so lies under the cursor, which is then set again to where it stands before
    // the state is taken.
    third->addEditSlice(probe("v4", EditSliceType::video, 1000, 800));
    f.project.setPreviewPts(f.project.previewPts());
    const std::string before = f.state();
    // The track-removal part of the clearing of every extra track: each change recorded its position when it
    // was made, and the second one's no longer holds once the first has run.
    ChangeStack::Changes clear;
    // Among the video tracks, third stands at 2 when its change is made and at 1 once extra is
    // gone. Undo runs backwards, so third returns first, while extra is still missing, and extra
    // must then land ahead of it.
    clear.push_back(std::make_unique<RemoveTrackChange>(f.project, f.extra));
    clear.push_back(std::make_unique<RemoveTrackChange>(f.project, third));
    stack.addGroup(std::move(clear));
    EXPECT_EQ(f.project.getTrackCount(EditTrackType::video), 1);
    // A removed track keeps its slices, so v4 can still be reached through it.
    EXPECT_FALSE(inScene(f.project, *third->slices()[0]));
    stack.undo();
    EXPECT_EQ(f.state(), before) << "both tracks back in their order, items back in the scene in z order";
}

TEST_F(ChangeRules, RemovingATrackThatIsInNoListStillTakesAndGivesBackItsItems) {
    Fixture f;
    // Shares the project's scene without being in its track list, so its slice's item does enter
    // the scene.
    auto loose = std::make_shared<EditTrack>(TrackRole::Extra, &f.project.gsScene(), EditTrackType::video);
    auto slice = probe("loose", EditSliceType::video, 0, 1000);
    loose->addEditSlice(slice);
    ASSERT_TRUE(inScene(f.project, *slice));
    // Run by hand rather than through the stack, so that index() can be read.
    RemoveTrackChange change(f.project, loose);
    // -1 stands for a track that was not found. Undo must then give back the items but skip the
    // insertion.
    EXPECT_EQ(change.index(), -1);
    change.execute();
    EXPECT_FALSE(inScene(f.project, *slice));
    change.undo();
    EXPECT_TRUE(inScene(f.project, *slice));
    // The default track and extra, as before.
    EXPECT_EQ(f.project.getTrackCount(EditTrackType::video), 2) << "the track is not inserted";
}

// Clearing the project (a slice at a time, or all at once) moves the cursor to 0, which no undo gives back;
// what the undo must give back is every track's slices in their order, which the saved project lists.
TEST_F(ChangeRules, UndoingAClearPutsEverySliceBackInItsTracksOrder) {
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "all at once" : "a slice at a time");
        Fixture f;
        ChangeStack& stack = ChangeStack::instance();
        // Lists slice labels by track, with a bar closing each track. It leaves out the cursor,
        // which is why state() is not used here.
        const auto orders = [&f] {
            std::string listed;
            for (const std::shared_ptr<EditTrack>& track : f.project.tracks()) {
                for (const std::shared_ptr<EditSlice>& slice : track->slices())
                    listed += labelOf(slice) + " ";
                listed += "| ";
            }
            return listed;
        };
        const std::string before = orders();
        // Pins the starting order: six tracks, of which the last three are empty.
        ASSERT_EQ(before, "v1 v2 | v3 | i1 | | | | ");
        stack.addGroup(atOnce ? f.project.clearAtOnce() : f.project.clear());
        ASSERT_TRUE(f.project.isEmpty());
        stack.undo();
        EXPECT_EQ(orders(), before);
        // The second round undoes a redone clear, so the places have to be right again after the
        // slices were put back once.
        stack.redo();
        stack.undo();
        EXPECT_EQ(orders(), before);
    }
}

TEST_F(ChangeRules, RemovedMaterialsReturnToTheirPlacesInEitherOrder) {
    Fixture f;
    // Added directly, outside the history. The list is now a, b, c, d at indexes 0 to 3.
    f.materials.appendMaterial(std::make_shared<EditMaterialData>(EditMaterialType::music, "/m/c.mp3"));
    f.materials.appendMaterial(std::make_shared<EditMaterialData>(EditMaterialType::music, "/m/d.wav"));
    const std::string all = dumpMaterials(f.materials);
    // The pairs cover a later one before an earlier one, and neighbours in rising order. With 2
    // and 3, d slides from 3 to 2 once c is gone; with 0 and 1, b slides from 1 to 0. Undo has to
    // put each back where the full list had it.
    for (const std::vector<int>& picked :
         {std::vector<int>{2, 0}, std::vector<int>{2, 3}, std::vector<int>{0, 1}}) {
        ChangeStack::Changes changes;
        // The changes are built while the list is still whole, so each index picks from the
        // original order.
        for (int index : picked)
            changes.push_back(
                std::make_unique<RemoveMaterialChange>(f.materials, f.materials.materials()[index]));
        ChangeStack::instance().addGroup(std::move(changes));
        EXPECT_EQ(f.materials.materials().size(), 2u);
        ChangeStack::instance().undo();
        EXPECT_EQ(dumpMaterials(f.materials), all) << "removing " << picked[0] << " and " << picked[1];
    }
    int notified = 0;
    // Connected after the removals above, so only the change for the absent material could raise
    // the count.
    QObject::connect(&f.materials, &ResourceModel::changed, [&notified] { ++notified; });
    auto stranger = std::make_shared<EditMaterialData>(EditMaterialType::image, "/m/x.png");
    // This material was never in the list: execute and undo must both do nothing, without even a
    // notification.
    RemoveMaterialChange absent(f.materials, stranger);
    absent.execute();
    absent.undo();
    EXPECT_EQ(absent.index(), -1);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(dumpMaterials(f.materials), all);
}

TEST_F(ChangeRules, AddingAndRemovingASliceRefreshesATransitionsPair) {
    Fixture f;
    // A transition placed on a track (as an added slice) refreshes the slices it links.
    auto onTrack = transition("ontrack", 1000, 1000, f.v1, f.i1);
    // Building the fixture may already have caused reads, so the records are emptied to count from
    // here.
    f.v1->reads.clear();
    f.i1->reads.clear();
    AddSliceChange change(f.project, f.image, onTrack);
    change.execute();
    // Both linked slices lie under the cursor, so each is read once, at 1500.
    EXPECT_EQ(f.v1->reads, (std::vector<std::int64_t>{1500}));
    EXPECT_EQ(f.i1->reads, (std::vector<std::int64_t>{1500}));
    change.undo();
    // Undo refreshes the pair too: one read from the add and one from its undo.
    EXPECT_EQ(f.v1->reads.size(), 2u);
    EXPECT_FALSE(f.project.getSliceTrack(*onTrack));
}

TEST_F(ChangeRules, ATransitionPairHeldInTheHistoryDoesNotKeepASliceAlive) {
    Fixture f;
    std::weak_ptr<EditSlice> gone;
    {
        // The only owning pointer to this slice, which ends with the block.
        auto temporary = probe("tmp", EditSliceType::video, 0, 10);
        gone = temporary;
        // The first step links the temporary slice and the second goes back to v1. Both steps now
        // mention it, one as the new pair and the other as the old.
        ChangeStack::instance().add(std::make_unique<EditTransitionSliceChange>(
            f.t1, WeakTransition{f.v1, f.v2}, WeakTransition{.leftSlice = temporary, .rightSlice = f.v2}));
        ChangeStack::instance().add(std::make_unique<EditTransitionSliceChange>(
            f.t1, WeakTransition{temporary, f.v2}, WeakTransition{f.v1, f.v2}));
    }
    // Neither the two steps nor the transition own the slice, so it went with the block although
    // the history still names it.
    EXPECT_TRUE(gone.expired());
    ChangeStack::instance().undo();  // back to the pair of a slice that is gone
    EXPECT_EQ(f.t1->leftSlice(), nullptr) << "a slice that is gone reads as none";
    // With one side gone the pair has no shared time left, so this reads 0.
    EXPECT_EQ(f.t1->dTime(), 0);
    // The first step's old pair names v1 and v2, which the fixture still owns, so the link comes
    // back in full.
    ChangeStack::instance().undo();
    EXPECT_EQ(f.t1->leftSlice(), f.v1);
}

}  // namespace
