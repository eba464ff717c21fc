// The project on the real media core: construction and queries, the scene membership and stacking of slices'
// items, duration upkeep, and the cursor refresh (one refresh at a time with one rerun at the newest cursor,
// reads that fail, visibility under the device lock that is released on every path, and a refresh that
// visits only what matters giving the same picture as visiting everything).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <random>
#include <thread>

#include "drawable/edit_time.h"
#include "drawable/text_wrap_width.h"
#include "drawable/z_counter.h"
#include "model_test_support.h"
#include "nimbic/gs_device_ffi.h"
#include "undo/add_slice_change.h"
#include "undo/add_transition_change.h"
#include "undo/edit_transition_slice_change.h"
#include "undo/remove_slice_change.h"
#include "undo/remove_transition_change.h"
#include "undo/slice_duration_change.h"
#include "undo/slice_pts_change.h"
#include "undo/slice_z_change.h"

namespace {

using namespace modeltest;
using namespace std::chrono_literals;

// The variable exists so that its initializer runs: the environment is registered while statics
// are set up, before RUN_ALL_TESTS can start. GoogleTest takes ownership of the object and deletes
// it, so nothing here may.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaCoreEnvironment);

// GoogleTest builds a new fixture for each test, so each one starts from its own fresh project.
// The undo stack and the stacking counter live outside the project, which is why tests compare
// them with a value read beforehand instead of with zero.
class ProjectTest : public MediaCoreTest {
  protected:
    // Index 0 is the default track of the type, and extra tracks follow it. The index is not
    // checked, so the track has to exist already.
    std::shared_ptr<EditTrack> track(EditTrackType type, int index = 0) {
        return project_->getTypeTracks(type)[index];
    }
    // Goes through the undo stack as an editor action would. The track is taken from the change
    // first, because the change is moved into the stack and the local pointer is null afterwards.
    std::shared_ptr<EditTrack> addExtraTrack(EditTrackType type) {
        auto change = project_->addTrack(type);
        auto made = change->track();
        ChangeStack::instance().add(std::move(change));
        return made;
    }
    // Counts the emissions made while the body runs. The lambda holds a reference to a local, so
    // the connection has to be cut before returning; a later emission would otherwise write to a
    // dead variable.
    int countChanged(const std::function<void()>& body) {
        int changed = 0;
        const auto connection =
            QObject::connect(project_.get(), &EditProject::changed, [&changed] { ++changed; });
        body();
        QObject::disconnect(connection);
        return changed;
    }

    // deviceReady() is asked first so that no project is constructed without a device. The pointer
    // is then null, and a test body that uses it must not run.
    std::unique_ptr<EditProject> project_ = deviceReady() ? std::make_unique<EditProject>() : nullptr;
};

TEST_F(ProjectTest, StartsWithOneDefaultTrackPerTypeOnA1280By720Scene) {
    EXPECT_EQ(project_->gsScene().size(), (nimbic::Size{1280, 720}));
    const auto tracks = project_->tracks();
    // An assertion that ends the test, since the loop below indexes the list up to 4.
    ASSERT_EQ(tracks.size(), 5u);
    const EditTrackType order[] = {EditTrackType::video, EditTrackType::image, EditTrackType::music,
                                   EditTrackType::audio, EditTrackType::text};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tracks[i]->type(), order[i]);
        EXPECT_TRUE(tracks[i]->isDefault());
        // Compares addresses, not sizes: the tracks refer to the project's own scene object
        // instead of holding a copy.
        EXPECT_EQ(tracks[i]->gsScene(), &project_->gsScene());
        EXPECT_EQ(project_->getTypeTracks(order[i]).size(), 1u);
    }
    // The two queries treat this type differently. The list lookup finds nothing, while the count
    // falls back to video and gives 2: the default track and the extra one added in between.
    EXPECT_TRUE(project_->getTypeTracks(EditTrackType::unknow).empty());
    addExtraTrack(EditTrackType::video);
    EXPECT_EQ(project_->getTrackCount(EditTrackType::unknow), 2) << "counts the video tracks";
    EXPECT_TRUE(project_->isEmpty());
    EXPECT_EQ(project_->previewPts(), 0);
    EXPECT_EQ(project_->duration(), 0);
    EXPECT_FALSE(project_->isFixedSize());
    EXPECT_EQ(project_->previewController(), nullptr);
}

TEST_F(ProjectTest, AnotherThreadsProjectHasItsOwnUndoStackAndStackingCounter) {
    const std::int32_t counter = zCounter();
    const std::size_t steps = ChangeStack::instance().undoCount();
    // The starting values differ from the expected 4000, 1 and 1, so a thread that never got to
    // its assignments cannot pass. The locals need no lock because they are read only after
    // join().
    std::int64_t otherDuration = -1;
    std::size_t otherSteps = 0;
    std::int32_t otherCounter = -1;
    std::thread([&] {  // an export thread: its own binding, project, stack and counter
        nimbic::NimbicCore::ensureInitialized();
        EditProject exported;
        ChangeStack::instance().add(
            std::make_unique<AddSliceChange>(exported, exported.getTypeTracks(EditTrackType::video)[0],
                                             probe("x", EditSliceType::video, 0, 4000)));
        otherDuration = exported.duration();
        otherSteps = ChangeStack::instance().undoCount();
        otherCounter = zCounter();
    })
        .join();
    EXPECT_EQ(otherDuration, 4000) << "the thread's project hears its own stack";
    EXPECT_EQ(otherSteps, 1u);
    EXPECT_EQ(otherCounter, 1) << "one slice made there";
    EXPECT_EQ(ChangeStack::instance().undoCount(), steps) << "the UI thread's stack is untouched";
    EXPECT_EQ(zCounter(), counter);
}

TEST_F(ProjectTest, MakesItsPreviewControllerThroughTheFactory) {
    struct Controller : ProjectPreviewController {
        // Keeps the address of the project handed to the factory, so that the test can tell the
        // project under construction passed itself and not some other one.
        explicit Controller(EditProject& p) : project(&p) {}
        embedder::Task<void> stop(StopCursor) override { co_return; }
        EditProject* project;
    };
    EditProject withController([](EditProject& project) { return std::make_unique<Controller>(project); });
    ASSERT_NE(withController.previewController(), nullptr);
    EXPECT_EQ(static_cast<Controller*>(withController.previewController())->project, &withController);
}

TEST_F(ProjectTest, ResettingTheSceneRepointsTracksAndSetsTheWrapWidthAbove80) {
    // Infinity serves as a mark that no reset would write, so an unchanged value is recognisable.
    // It also makes the test independent of what an earlier one left behind.
    textWrapWidth() = std::numeric_limits<double>::infinity();
    project_->resetScene(64, 64);
    EXPECT_EQ(textWrapWidth(), std::numeric_limits<double>::infinity());
    project_->resetScene(1920, 1080);
    EXPECT_EQ(textWrapWidth(), 1920);
    EXPECT_EQ(project_->gsScene().size(), (nimbic::Size{1920, 1080}));
    for (const auto& held : project_->tracks())
        EXPECT_EQ(held->gsScene(), &project_->gsScene());
    // Exactly 80 is still too small: the width stays at the 1920 of the previous reset, so the
    // limit is strict.
    project_->resetScene(80, 80);
    EXPECT_EQ(textWrapWidth(), 1920);
    // The empty scene of the same size stays: views showing it need not change over.
    const auto handle = project_->gsScene().handle();
    project_->resetScene(80, 80);
    EXPECT_EQ(project_->gsScene().handle(), handle);
}

TEST_F(ProjectTest, ItemsEnterTheSceneOnlyWithTheirMediaAndLeaveWithTheirSlice) {
    auto shown = probe("shown", EditSliceType::video, 0, 1000);
    // Being on a track and being in the scene are separate facts. This slice has an item but no
    // media, so the track lists it and getSliceTrack finds it while the scene does not hold its
    // item.
    auto missing = std::make_shared<ProbeSlice>(EditSliceType::video, 0, 1000, ProbeSlice::Item::With,
                                                ProbeSlice::Media::Missing);
    auto video = track(EditTrackType::video);
    video->addEditSlice(shown);
    video->addEditSlice(shown);
    video->addEditSlice(missing);
    EXPECT_EQ(video->slices().size(), 2u) << "the same slice twice is one entry";
    EXPECT_TRUE(inScene(*project_, *shown));
    EXPECT_FALSE(inScene(*project_, *missing)) << "on the track, but its item stays out of the scene";
    EXPECT_EQ(project_->getSliceTrack(*missing), video);
    EXPECT_EQ(project_->findSliceByGsItem(*shown->gsItem()), shown);
    video->removeSlice(*shown);
    EXPECT_FALSE(inScene(*project_, *shown));
    EXPECT_EQ(project_->getSliceTrack(*shown), nullptr);
}

// Removals leave holes that the next read of the list closes; the list must read as if every removal had
// erased its entry at once, whatever the order of removals, additions and reads.
TEST_F(ProjectTest, ATrackKeepsItsOrderThroughRemovalsInAnyOrder) {
    // The number is an index into the six slices made for the case. A Read step ignores it.
    struct Step {
        enum { Add, Remove, Read } kind;
        int slice;
    };
    // Each case starts from slices 0 to 5 in order. In the last one, removing 0, 2, 4 and 1 leaves
    // 3 5, adding 0 and 4 gives 3 5 0 4, removing 3 gives 5 0 4, and adding 2 ends at 5 0 4 2. A
    // slice that comes back goes to the end, not to its old place.
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"front first", {{Step::Remove, 0}, {Step::Remove, 1}, {Step::Read, 0}, {Step::Remove, 2}}},
        {"back first", {{Step::Remove, 5}, {Step::Remove, 4}, {Step::Remove, 3}, {Step::Read, 0}}},
        {"middle, then re-added at the end", {{Step::Remove, 2}, {Step::Remove, 3}, {Step::Add, 2}}},
        {"holes then the last", {{Step::Remove, 1}, {Step::Remove, 2}, {Step::Remove, 5}, {Step::Remove, 4}}},
        {"everything, then one back",
         {{Step::Remove, 0},
          {Step::Remove, 1},
          {Step::Remove, 2},
          {Step::Remove, 3},
          {Step::Remove, 4},
          {Step::Remove, 5},
          {Step::Add, 3}}},
        {"removed twice, added twice",
         {{Step::Remove, 1}, {Step::Remove, 1}, {Step::Add, 1}, {Step::Add, 1}}},
        {"many holes compacted by additions",
         {{Step::Remove, 0},
          {Step::Remove, 2},
          {Step::Remove, 4},
          {Step::Remove, 1},
          {Step::Add, 0},
          {Step::Add, 4},
          {Step::Remove, 3},
          {Step::Add, 2}}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        // A new track for each case keeps the slices of earlier cases out of the list, although
        // they stay in the same project.
        auto video = addExtraTrack(EditTrackType::video);
        std::vector<std::shared_ptr<ProbeSlice>> made;
        // The model to compare with: a plain vector that erases at once and so never has holes.
        std::vector<const EditSlice*> expected;
        for (int i = 0; i < 6; ++i) {
            made.push_back(probe("s", EditSliceType::video, i * 1000, 1000));
            video->addEditSlice(made.back());
            expected.push_back(made.back().get());
        }
        // Calling this closes the holes, so it runs just at Read steps and once after the last
        // step. Checking the list after every step would leave no holes for the following removals
        // and additions to cope with.
        const auto listed = [&video] {
            std::vector<const EditSlice*> now;
            for (const auto& slice : video->slices())
                now.push_back(slice.get());
            return now;
        };
        for (const Step& step : steps) {
            const EditSlice* slice = made[step.slice].get();
            // Taken from the model before the step is applied, because it decides whether an
            // addition has an effect. holds() is checked here too, since it has to be right while
            // holes are still open.
            const bool held = std::find(expected.begin(), expected.end(), slice) != expected.end();
            EXPECT_EQ(video->holds(*slice), held);
            if (step.kind == Step::Add) {
                video->addEditSlice(made[step.slice]);
                // Adding a slice the track already holds changes neither the list nor its order,
                // so the model skips it as well.
                if (!held) expected.push_back(slice);
            } else if (step.kind == Step::Remove) {
                video->removeSlice(*slice);
                // Erasing a value that is not there does nothing, which gives a second removal of
                // the same slice its expected result: no effect.
                std::erase(expected, slice);
                EXPECT_FALSE(video->holds(*slice));
                EXPECT_FALSE(inScene(*project_, *made[step.slice]));
            } else {
                EXPECT_EQ(listed(), expected);
            }
        }
        EXPECT_EQ(listed(), expected);
        // Membership is visible in three places, the track, the scene and the project's lookup.
        // They have to agree for all six slices, including those removed and added again.
        for (const auto& slice : made) {
            const bool held = std::find(expected.begin(), expected.end(), slice.get()) != expected.end();
            EXPECT_EQ(video->holds(*slice), held);
            EXPECT_EQ(inScene(*project_, *slice), held);
            EXPECT_EQ(project_->getSliceTrack(*slice), held ? video : nullptr);
        }
    }
}

// The model never puts a slice on two tracks at once, but a track allows it: each track still finds,
// lists and removes its own entry.
TEST_F(ProjectTest, ASliceOnTwoTracksIsRemovedFromEachOnItsOwn) {
    auto first = addExtraTrack(EditTrackType::video);
    auto second = addExtraTrack(EditTrackType::video);
    auto before = probe("before", EditSliceType::video, 0, 1000);
    // Sits at index 1 on the first track and index 0 on the second, so one position remembered per
    // slice could not serve both tracks.
    auto shared = probe("shared", EditSliceType::video, 1000, 1000);
    auto after = probe("after", EditSliceType::video, 2000, 1000);
    first->addEditSlice(before);
    first->addEditSlice(shared);
    first->addEditSlice(after);
    second->addEditSlice(shared);
    EXPECT_TRUE(first->holds(*shared));
    EXPECT_TRUE(second->holds(*shared));
    // Two removals without a read in between leave holes in front of the remaining slice, which
    // must still be found and listed as the only entry.
    first->removeSlice(*before);
    first->removeSlice(*shared);
    EXPECT_FALSE(first->holds(*shared));
    EXPECT_TRUE(second->holds(*shared));
    ASSERT_EQ(first->slices().size(), 1u);
    EXPECT_EQ(first->slices()[0], after);
    second->removeSlice(*shared);
    EXPECT_TRUE(second->slices().empty());
    EXPECT_TRUE(first->holds(*after));
}
TEST_F(ProjectTest, ItemsTakeTheZOfTheirBand) {
    // The next number the counter will give. With a counter at 4, the video slice gets 5, the
    // image 1'000'006 and the text 2'000'007: each takes the next number, and the offset of its
    // band keeps images above videos and text above both.
    const std::int32_t n = zCounter() + 1;
    auto video = probe("v", EditSliceType::video, 0, 1000);
    auto image = probe("i", EditSliceType::image, 0, 1000);
    auto text = probe("t", EditSliceType::text, 0, 1000);
    auto audio = probe("a", EditSliceType::music, 0, 1000, ProbeSlice::Item::Without);
    EXPECT_EQ(video->z(), n);
    EXPECT_EQ(image->z(), n + 1 + 1'000'000);
    EXPECT_EQ(text->z(), n + 2 + 2'000'000);
    EXPECT_EQ(audio->z(), -1);
    // Without an item there is nothing to carry a z, so setting one is ignored and reading it
    // still gives -1.
    audio->setZ(5);
    EXPECT_EQ(audio->z(), -1);
    auto plain = std::make_shared<EditSlice>(1000, 0);
    nimbic::GsItem item = nimbic::GsItem::create(10, 10);
    // Set before the item is moved into the slice; the local must not be used after that.
    item.setZ(77);
    plain->setGsItem(std::move(item));
    EXPECT_EQ(plain->z(), 77) << "other kinds keep the item's z";

    // Added from the highest z to the lowest, so that the ascending order checked below cannot
    // come from the order of insertion.
    for (const auto& slice : {text, image, video})
        track(trackTypeOf(slice->type()))->addEditSlice(slice);
    const auto items = project_->gsScene().items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].handle(), video->gsItem()->handle()) << "drawn by ascending z";
    EXPECT_EQ(items[2].handle(), text->gsItem()->handle());
}

TEST_F(ProjectTest, SelectionIsMirroredOnTheItemAndCopiesAreFresh) {
    auto slice = probe("s", EditSliceType::video, 100, 900);
    slice->setSelected(true);
    slice->setUuid(QStringLiteral("{saved}"));
    const std::int32_t before = zCounter();
    // The qualified name bypasses virtual dispatch, so this tests the base class copy whatever the
    // probe overrides. Times carry over, while the selection and the uuid do not.
    auto copy = slice->EditSlice::copy();
    EXPECT_EQ(copy->start(), 100);
    EXPECT_EQ(copy->duration(), 900);
    EXPECT_FALSE(copy->selected());
    EXPECT_TRUE(copy->uuid().isEmpty());
    EXPECT_EQ(zCounter(), before + 1) << "a copy takes a new place in the stacking order";
}

TEST_F(ProjectTest, TheCurrentSliceIsTheOneSelectedSliceStrictlyAroundTheCursor) {
    // The spans overlap between 500 and 1000, so at 600 both slices lie around the cursor and the
    // selection alone decides.
    auto a = probe("a", EditSliceType::video, 0, 1000);
    auto b = probe("b", EditSliceType::image, 500, 1000);
    track(EditTrackType::video)->addEditSlice(a);
    track(EditTrackType::image)->addEditSlice(b);
    a->setSelected(true);
    project_->setPreviewPts(0);
    EXPECT_EQ(project_->getCurrentSlice(), nullptr) << "a slice starting at the cursor does not count";
    project_->setPreviewPts(600);
    EXPECT_EQ(project_->getCurrentSlice(), a);
    b->setSelected(true);
    EXPECT_EQ(project_->getCurrentSlice(), nullptr) << "two candidates";
    // The slice moves to an extra track because folding spares the default one. It is selected
    // again after folding, so that the lookup has to skip it for its folded track and not for a
    // missing selection.
    auto extra = addExtraTrack(EditTrackType::image);
    track(EditTrackType::image)->removeSlice(*b);
    extra->addEditSlice(b);
    project_->setFolded(EditTrackType::image, true);
    EXPECT_FALSE(b->selected()) << "folding unselects";
    b->setSelected(true);
    EXPECT_EQ(project_->getCurrentSlice(), a) << "folded tracks are ignored";
    EXPECT_TRUE(project_->isFolded(EditTrackType::image));
    EXPECT_FALSE(track(EditTrackType::image)->folded()) << "the default track never folds";
    // Folded tracks are left out of the current slice only; the list of selected slices still
    // includes theirs.
    EXPECT_EQ(project_->selectedSlices().size(), 2u);
}

TEST_F(ProjectTest, DurationFollowsTheSlicesAndPullsTheCursorBack) {
    auto a = probe("a", EditSliceType::video, 0, 5000);
    auto b = probe("b", EditSliceType::music, 1000, 1000, ProbeSlice::Item::Without);
    ChangeStack::instance().add(std::make_unique<AddSliceChange>(*project_, track(EditTrackType::video), a));
    ChangeStack::instance().add(std::make_unique<AddSliceChange>(*project_, track(EditTrackType::music), b));
    EXPECT_EQ(project_->duration(), 5000);
    project_->setPreviewPts(4500);
    // The duration is the latest end on any track. Trimming the first slice from 5000 to 67 leaves
    // the music slice, which ends at 1000 + 1000 = 2000, so the cursor at 4500 is pulled back to
    // 2000.
    ChangeStack::instance().add(std::make_unique<SliceDurationChange>(*project_, a, 5000, 67));
    EXPECT_EQ(project_->duration(), 2000);
    EXPECT_EQ(project_->previewPts(), 2000) << "the cursor beyond the end goes to the end's frame";
    project_->setPreviewPts(1999);
    ChangeStack::instance().add(
        std::make_unique<RemoveSliceChange>(*project_, track(EditTrackType::music), b));
    EXPECT_EQ(project_->duration(), 67);
    EXPECT_EQ(project_->previewPts(), 66) << "the grid time of the end's frame";
    ChangeStack::instance().add(
        std::make_unique<RemoveSliceChange>(*project_, track(EditTrackType::video), a));
    EXPECT_EQ(project_->duration(), 0);
    EXPECT_EQ(project_->previewPts(), 0);
}

TEST_F(ProjectTest, FrameStepsMoveTheCursorWithinTheProject) {
    track(EditTrackType::video)->addEditSlice(probe("a", EditSliceType::video, 0, 166));
    // The slice was put on the track directly and not through the undo stack, so the duration has
    // to be brought up to date by hand before the steps can be limited by it.
    project_->updateDuration();
    std::vector<std::int64_t> visited;
    for (int i = 0; i < 6; ++i) {
        project_->nextFrame();
        visited.push_back(project_->previewPts());
    }
    // The grid has thirty frames a second, rounded down to whole milliseconds: frame 2 is at 66
    // and frame 5 at 166. The sixth step finds no further frame within the project and stays.
    EXPECT_EQ(visited, (std::vector<std::int64_t>{33, 66, 100, 133, 166, 166}));
    project_->previousFrame();
    EXPECT_EQ(project_->previewPts(), 133);
    // A cursor off the grid (a project of an older editor) steps onto it.
    project_->setPreviewPts(67);
    // 67 counts as frame 2, whose grid time is 66. One step back is therefore frame 1 at 33, not
    // 66, and one step forward is frame 3 at 100.
    project_->previousFrame();
    EXPECT_EQ(project_->previewPts(), 33);
    project_->setPreviewPts(67);
    project_->nextFrame();
    EXPECT_EQ(project_->previewPts(), 100);
}

TEST_F(ProjectTest, CursorChangesDuringARefreshGiveOneRerunAtTheNewestCursor) {
    Gate gate;
    auto a = probe("a", EditSliceType::video, 0, 10'000);
    auto b = probe("b", EditSliceType::image, 0, 10'000);
    // The gate holds the reads of both slices, which freezes a refresh halfway so that cursor
    // changes can arrive while it runs.
    a->gate = &gate;
    b->gate = &gate;
    track(EditTrackType::video)->addEditSlice(a);
    track(EditTrackType::image)->addEditSlice(b);

    int notifications = 0;
    QObject::connect(&project_->trackNotifier(), &TrackUpdateNotifier::changed, [&] { ++notifications; });
    project_->setPreviewPts(100);
    EXPECT_TRUE(project_->isRefreshing());
    EXPECT_EQ(gate.waiting(), 2u) << "both reads run at once";
    // None of these starts a read. The refresh only has to know that another round is due and
    // takes the cursor when that round begins, so 200 and 300 are never read.
    for (std::int64_t t : {200, 300, 400})
        project_->setPreviewPts(t);
    EXPECT_EQ(notifications, 4) << "every change notifies";
    EXPECT_EQ(a->reads, (std::vector<std::int64_t>{100})) << "and starts no read while one runs";
    EXPECT_TRUE(a->shown.empty()) << "visibility waits for all reads";

    // Finishes the two reads for 100. The refresh then sets the visibility for 100 and goes
    // straight into the rerun at 400, whose reads stop at the gate again; that is why it still
    // counts as refreshing.
    gate.release();
    EXPECT_EQ(a->shown, (std::vector<std::int64_t>{100}));
    EXPECT_EQ(a->reads, (std::vector<std::int64_t>{100, 400})) << "one rerun, at the newest cursor";
    EXPECT_TRUE(project_->isRefreshing());
    // Arrives while the rerun for 400 is held. Skipping it as an equal value would lose a refresh
    // that an edit at an unchanged cursor depends on.
    project_->setPreviewPts(400);  // the same value again still counts
    gate.release();
    EXPECT_EQ(a->reads, (std::vector<std::int64_t>{100, 400, 400}));
    gate.open();
    EXPECT_FALSE(project_->isRefreshing());
    EXPECT_EQ(a->shown, (std::vector<std::int64_t>{100, 400, 400}));
    EXPECT_TRUE(a->itemVisible());
}

TEST_F(ProjectTest, AReadThatFailsStillEndsTheRefresh) {
    Gate gate;
    auto failing = probe("f", EditSliceType::video, 0, 1000);
    auto fine = probe("g", EditSliceType::image, 0, 1000);
    failing->failReads = true;
    // Holds only the failing read, so the cursor change to 20 arrives while the refresh is still
    // open. The failure then has to lead to the rerun as a successful read would, giving reads at
    // 10 and 20.
    failing->gate = &gate;
    track(EditTrackType::video)->addEditSlice(failing);
    track(EditTrackType::image)->addEditSlice(fine);
    project_->setPreviewPts(10);
    project_->setPreviewPts(20);
    gate.open();
    EXPECT_FALSE(project_->isRefreshing());
    EXPECT_EQ(failing->reads, (std::vector<std::int64_t>{10, 20}));
    EXPECT_TRUE(fine->itemVisible());
    EXPECT_TRUE(failing->itemVisible()) << "a failed read still gets its visibility set";
    // Past the end of both slices at 1000. Had the failure left the refresh marked as running,
    // this change would only be noted and the slice would stay visible.
    project_->setPreviewPts(2000);
    EXPECT_FALSE(fine->itemVisible()) << "later cursor changes keep refreshing";
}

// Another thread (standing for the preview thread) that takes the device lock when asked and leaves it at
// once.
class LockContender {
  public:
    // Returns only after the thread has initialized its media core and is about to wait for the
    // signal. The time limit in enters() then measures the wait for the lock and not the thread's
    // start.
    LockContender() {
        std::future<void> ready = ready_.get_future();
        thread_ = std::thread([this, go = go_.get_future()]() mutable {
            nimbic::NimbicCore::ensureInitialized();
            ready_.set_value();
            go.wait();
            nimbic::GsDeviceFFI::gsDeviceEnter();
            nimbic::GsDeviceFFI::gsDeviceLeave();
            entered_.set_value();
        });
        ready.wait();
    }
    ~LockContender() {
        // A thread that was never asked still waits for the signal, and join() would never return.
        // After a call of enters() the signal is already set, and setting a promise twice throws.
        if (!asked_) go_.set_value();
        thread_.join();
    }
    // Whether the thread got the lock within the time.
    bool enters(std::chrono::milliseconds limit) {
        // Can be called once per object, since a promise takes one value and hands out one future.
        // When the limit passes, the thread keeps waiting for the lock, and the destructor waits
        // until it has had it.
        asked_ = true;
        go_.set_value();
        return entered_.get_future().wait_for(limit) == std::future_status::ready;
    }

  private:
    std::promise<void> ready_;
    std::promise<void> go_;
    std::promise<void> entered_;
    bool asked_ = false;
    std::thread thread_;
};

TEST_F(ProjectTest, VisibilityIsSetUnderTheDeviceLockAndTheLockIsAlwaysReleased) {
    auto slice = probe("s", EditSliceType::video, 0, 1000);
    auto failing = probe("f", EditSliceType::image, 0, 1000);
    track(EditTrackType::video)->addEditSlice(slice);
    track(EditTrackType::image)->addEditSlice(failing);
    std::optional<bool> otherGotIn;
    {
        LockContender contender;
        slice->onVisibility = [&](ProbeSlice&) {
            // The guard keeps to the single call a contender allows, even if the visibility is set
            // more than once. The callback runs inside the refresh, so the 150 ms pass while the
            // lock is held and the result is false.
            if (!otherGotIn) otherGotIn = contender.enters(150ms);
        };
        failing->onVisibility = [](ProbeSlice&) { throw std::runtime_error("visibility failed"); };
        project_->setPreviewPts(500);
    }  // the contender gets in once the refresh lets go, despite the failing slice
    // Ends the test here if the callback never ran, because the optional is dereferenced next.
    ASSERT_TRUE(otherGotIn.has_value());
    EXPECT_FALSE(*otherGotIn) << "the preview thread cannot draw while the visibility is set";
    EXPECT_TRUE(slice->itemVisible());
    EXPECT_FALSE(project_->isRefreshing());

    // A new contender, since the first one is used up. The five seconds are only an upper limit:
    // the wait ends as soon as the lock is taken.
    LockContender after;
    const bool free = after.enters(5s);
    if (!free) nimbic::GsDevice::leaveContext();  // unblock it so that the test can end
    EXPECT_TRUE(free) << "the lock is released after a visibility step that failed";
}

TEST_F(ProjectTest, TransitionsSetTheirVisibilityBeforeTheSlices) {
    std::vector<std::string> order;
    auto left = probe("l", EditSliceType::video, 0, 1000);
    auto right = probe("r", EditSliceType::video, 1000, 1000);
    track(EditTrackType::video)->addEditSlice(left);
    track(EditTrackType::video)->addEditSlice(right);
    // Spans 800 to 1200 across the cut at 1000. At the cursor 900 the right slice, which starts at
    // 1000, is not covered itself and is read only because the transition links to it.
    auto joined = transition("t", 800, 400, left, right);
    ChangeStack::instance().add(std::make_unique<AddTransitionChange>(*project_, joined));
    // The callbacks are set after the transition was added, so the refresh caused by that step
    // does not add entries to the order.
    left->onVisibility = [&order](ProbeSlice&) { order.push_back("slice"); };
    right->onVisibility = [&order, &joined](ProbeSlice&) {
        order.push_back(joined->gsItem()->isVisible() ? "slice after a visible transition" : "slice");
    };
    project_->setPreviewPts(900);
    EXPECT_EQ(order, (std::vector<std::string>{"slice", "slice after a visible transition"}));
    EXPECT_TRUE(joined->gsItem()->isVisible());
    EXPECT_EQ(right->reads.back(), 900) << "a transition's slices are read while it shows";
}

TEST_F(ProjectTest, TheStackRefreshesThePreviewOncePerStepThatNeedsIt) {
    auto a = probe("a", EditSliceType::video, 0, 1000);
    auto b = probe("b", EditSliceType::video, 2000, 1000);
    track(EditTrackType::video)->addEditSlice(a);
    track(EditTrackType::video)->addEditSlice(b);
    project_->setPreviewPts(500);
    ChangeStack& stack = ChangeStack::instance();
    // The second slice spans 2000 to 3000 and the cursor is at 500, so its place in the stack
    // cannot change the picture and no refresh is sent.
    EXPECT_EQ(
        countChanged([&] { stack.add(std::make_unique<SliceZChange>(*project_, b, b->z(), b->z() + 1)); }), 0)
        << "a stacking change away from the cursor";
    EXPECT_EQ(
        countChanged([&] { stack.add(std::make_unique<SliceZChange>(*project_, a, a->z(), a->z() + 9)); }), 1)
        << "a stacking change under the cursor";
    EXPECT_EQ(countChanged([&] { stack.undo(); }), 1);
    ChangeStack::Changes step;
    step.push_back(std::make_unique<SliceZChange>(*project_, b, b->z(), b->z() + 2));
    step.push_back(std::make_unique<SlicePtsChange>(*project_, b, 2000, 3000));
    // Trims the first slice to end at 400, before the cursor at 500. This is the change in the
    // group that affects the picture; the three together still give one signal, as do the undo and
    // the redo of the group.
    step.push_back(std::make_unique<SliceDurationChange>(*project_, a, 1000, 400));
    EXPECT_EQ(countChanged([&] { stack.addGroup(std::move(step)); }), 1)
        << "one refresh after the whole step";
    EXPECT_FALSE(a->itemVisible()) << "the trimmed slice no longer covers the cursor";
    EXPECT_EQ(countChanged([&] { stack.undo(); }), 1);
    EXPECT_TRUE(a->itemVisible());
    EXPECT_EQ(countChanged([&] { stack.redo(); }), 1);
}

TEST_F(ProjectTest, AMoveAwayFromTheCursorReadsNothingAndTheStepHidesIt) {
    auto a = probe("a", EditSliceType::video, 0, 1000);
    track(EditTrackType::video)->addEditSlice(a);
    project_->setPreviewPts(500);
    ASSERT_TRUE(a->itemVisible());
    // Forgets the read made by the cursor change above, so that anything recorded from here on
    // comes from the move.
    a->reads.clear();
    SlicePtsChange move(*project_, a, 0, 5000);
    // Run directly and not added to the stack, which separates the effect of the change from the
    // refresh that follows a finished step.
    move.execute();
    EXPECT_TRUE(a->reads.empty()) << "the slice no longer covers the cursor";
    EXPECT_TRUE(a->itemVisible()) << "until the step sets the cursor again";
    // The slice covers the cursor neither before this step, at 5000, nor after it, at 6000. It is
    // hidden all the same, so the refresh has to visit slices still showing from an earlier round
    // and not just those under the cursor.
    ChangeStack::instance().add(std::make_unique<SlicePtsChange>(*project_, a, 5000, 6000));
    EXPECT_FALSE(a->itemVisible());
}

// Random edits, undos, redos and cursor moves on a project of slices and transitions: after each refresh,
// every item shows exactly when its span (a transition's visible span) covers the cursor, and every slice
// that matters now or mattered after the last round (under the cursor, or linked to a transition showing
// there) was visited since, as the media kinds need to start and stop their reads; yet the refresh visits
// only what it has to.
TEST_F(ProjectTest, ARefreshShowsWhatVisitingEverySliceWouldShow) {
    // A fixed seed, so that a failing round comes up again when the same build is run again.
    std::mt19937 random(26);
    // Multiples of 33 from 0 to 19767. With so few distinct values, starts and cursors often
    // coincide and the edges of the spans are tested too.
    auto randomTime = [&random] { return static_cast<std::int64_t>(random() % 600) * 33; };
    std::vector<std::shared_ptr<EditTrack>> tracks{
        track(EditTrackType::video), addExtraTrack(EditTrackType::video), track(EditTrackType::image)};
    ChangeStack& stack = ChangeStack::instance();
    std::vector<std::shared_ptr<ProbeSlice>> slices;
    for (int i = 0; i < 60; ++i) {
        auto slice = probe("s", EditSliceType::video, randomTime(), 33 + random() % 3000);
        slices.push_back(slice);
        stack.add(std::make_unique<AddSliceChange>(*project_, tracks[i % tracks.size()], slice));
    }
    // Ten transitions join the first twenty slices in pairs. The two slices of a pair sit on
    // different tracks at unrelated times, so a transition often shows where its right slice does
    // not cover the cursor.
    for (int i = 0; i + 1 < 20; i += 2)
        stack.add(std::make_unique<AddTransitionChange>(
            *project_, transition("t", std::max<std::int64_t>(0, slices[i]->end() - 300), 600, slices[i],
                                  slices[i + 1])));

    // Whether the slice matters at the time: under it, or linked to a transition showing there.
    auto matters = [this](const ProbeSlice& slice, std::int64_t time) {
        // A slice that is on no track cannot matter, even while a transition still links to it.
        if (!project_->getSliceTrack(slice)) return false;
        if (slice.covers(time)) return true;
        for (const auto& joined : project_->transitions())
            if (joined->isVisibleAt(time) &&
                (joined->leftSlice().get() == &slice || joined->rightSlice().get() == &slice))
                return true;
        return false;
    };
    // What mattered at the end of the previous round. It catches slices the cursor or an edit has
    // just left, which need one more visit to be hidden and to stop reading.
    std::vector<bool> mattered(slices.size(), false);
    for (int round = 0; round < 400; ++round) {
        // Counted before the edit, because a step on the stack may refresh by itself; a visit
        // during that refresh counts as well as one from the cursor change below.
        std::vector<std::size_t> visitsBefore;
        for (const auto& each : slices)
            visitsBefore.push_back(each->shown.size());
        auto& slice = slices[random() % slices.size()];
        switch (random() % 8) {
            case 0:
                stack.add(std::make_unique<SlicePtsChange>(*project_, slice, slice->start(), randomTime()));
                break;
            case 1:
                stack.add(std::make_unique<SliceDurationChange>(*project_, slice, slice->duration(),
                                                                33 + random() % 3000));
                break;
            case 2:
                stack.undo();
                break;
            case 3:
                stack.redo();
                break;
            case 4:
                slice->setStart(randomTime());  // applied outside the stack, as transition re-fitting does
                break;
            case 5:
                // Toggles the slice: one on a track is removed, one that is off comes back on a
                // random track, possibly another than before.
                if (auto held = project_->getSliceTrack(*slice))
                    stack.add(std::make_unique<RemoveSliceChange>(*project_, held, slice));
                else
                    stack.add(
                        std::make_unique<AddSliceChange>(*project_, tracks[random() % tracks.size()], slice));
                break;
            case 6:
                // Guards the modulo below, which would divide by zero if no transition were left.
                if (!project_->transitions().empty()) {
                    // Replaces the left slice by the picked one and keeps the right one. The
                    // picked slice may lie anywhere, so links change without any slice moving.
                    auto joined = project_->transitions()[random() % project_->transitions().size()];
                    stack.add(std::make_unique<EditTransitionSliceChange>(
                        joined, WeakTransition{joined->leftSlice(), joined->rightSlice()},
                        WeakTransition{.leftSlice = slice, .rightSlice = joined->rightSlice()}));
                }
                break;
            default:
                break;
        }
        // About one round in three sets the cursor to the value it already has. The refresh must
        // then pick up the edit although the time is the same.
        project_->setPreviewPts(random() % 3 == 0 ? project_->previewPts() : randomTime());
        // Read back from the project, so that the checks use the cursor it really holds and not
        // the value asked for.
        const std::int64_t cursor = project_->previewPts();
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const bool now = matters(*slices[i], cursor);
            // Slices off the tracks are left out, as a refresh need not visit them; that they are
            // hidden is checked further down.
            if ((now || mattered[i]) && project_->getSliceTrack(*slices[i])) {
                ASSERT_GT(slices[i]->shown.size(), visitsBefore[i]) << "round " << round << " slice " << i;
            }
            if (now) {
                // A visit alone is not enough: the latest one must have been made for the present
                // cursor, not for the one before the move.
                ASSERT_EQ(slices[i]->shown.back(), cursor) << "round " << round << " slice " << i;
            }
            mattered[i] = now;
        }
        // Covers all slices, visited or not, so one that was wrongly skipped shows up here. A
        // slice that matters only through a transition is visited but has to stay hidden, because
        // its own span does not cover the cursor.
        for (const auto& each : slices) {
            const bool onTrack = project_->getSliceTrack(*each) != nullptr;
            ASSERT_EQ(each->itemVisible(), onTrack && each->covers(cursor))
                << "round " << round << " cursor " << cursor << " slice [" << each->start() << ", "
                << each->end() << ")";
        }
        for (const auto& joined : project_->transitions())
            ASSERT_EQ(joined->gsItem()->isVisible(), joined->isVisibleAt(cursor)) << "round " << round;
    }
}

}  // namespace
