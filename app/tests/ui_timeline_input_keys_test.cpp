// Keys and the context menu of the timeline canvas on real projects: copy and paste at the cursor, delete
// with the transitions of the deleted slices, split, held keys, the slice of the last secondary press kept
// across primary presses, the menu's entries for each kind of press, its rows and its actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "drawable/edit_transition_slice.h"
#include "l10n.h"
#include "locale_id.h"
#include "message_registry.h"
#include "ui/widget/track/input/timeline_context_menu.h"
#include "ui_timeline_input_support.h"

namespace {

using namespace inputtest;

// The comma operator runs registerEnvironments while the statics are initialised, before main
// starts the tests, and leaves true as the value. Nothing reads the variable, hence maybe_unused.
[[maybe_unused]] const bool g_environments = (registerEnvironments("app_timeline_input_keys"), true);

// Drives the key handler directly rather than through Qt key events, and turns menu entries and
// track contents into plain text, so that one comparison covers order, labels and state together.
class KeysTest : public InputFixture {
  protected:
    void key(TimelineKey pressed, KeyRepeat repeat = KeyRepeat::first) { actions_->keyDown(pressed, repeat); }
    // The clock moves on by 1000 ms, past the 500 ms double-press window, so a press that follows
    // at the same place counts as a new one and does not open the panel.
    void secondaryClick(double px, double py) {
        press(px, py, static_cast<unsigned>(PointerButton::secondary));
        release(px, py);
        clock_ += 1000;
    }
    // Built anew from the current gesture state on each call, so entries fetched before a press do
    // not describe the state after it.
    std::vector<ContextMenuEntry> entries() { return timelineContextMenuEntries(s_, *gestures_, *actions_); }
    // Gives each entry as "value:text", with "(off)" when disabled, and a space after it. The
    // expected strings therefore end in a space too.
    static std::string describe(const std::vector<ContextMenuEntry>& entries) {
        std::string out;
        for (const ContextMenuEntry& entry : entries)
            out += entry.value.toStdString() + ":" + entry.text.toStdString() +
                   (entry.enabled ? "" : "(off)") + " ";
        return out;
    }
    // Lists "label@start" in the order the track stores its slices, which is not the order in
    // time: a pasted copy comes last even when it starts earlier. Such a copy has an empty label.
    std::vector<std::string> labels(EditTrackType type) const {
        std::vector<std::string> out;
        for (const auto& slice : track(type)->slices())
            out.push_back(modeltest::labelOf(slice) + "@" + std::to_string(slice->start()));
        return out;
    }

    // Must stay declared before s_: members are initialised in declaration order, and loading s_
    // already uses the registry. The locale is fixed to English because the tests compare the menu
    // texts literally.
    intl::MessageRegistry registry_;
    intl::S s_ = intl::S::load(intl::LocaleId{QStringLiteral("en"), std::nullopt, std::nullopt}, registry_);
};

TEST_F(KeysTest, PastingTwiceAtTheCursorPushesTheFirstCopyRight) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 2000));
    const double py = y(track(EditTrackType::video));
    click(x(1000), py);
    key(TimelineKey::c);
    EXPECT_EQ(viewport_.copiedSlice(), a);
    // Set after the click, because a press on a slice more than 10 px from the cursor moves the
    // cursor there and would change where the paste lands.
    project_->setPreviewPts(5000);
    const std::string before = dump();
    key(TimelineKey::v);
    const std::string once = dump();
    key(TimelineKey::v, KeyRepeat::autoRepeat);  // a held key pastes once
    EXPECT_EQ(dump(), once);
    key(TimelineKey::v);
    const auto& slices = track(EditTrackType::video)->slices();
    ASSERT_EQ(slices.size(), 3u);
    // Both pastes go in at 5000 and last 2000 ms. The second takes [5000, 7000) and pushes the
    // first to [7000, 9000), which gives the duration of 9000. Index 1 is still the first copy, as
    // slices keep their insertion order.
    EXPECT_EQ(slices[1]->start(), 7000) << "the first copy, pushed by the second";
    EXPECT_EQ(slices[2]->start(), 5000);
    EXPECT_EQ(project_->duration(), 9000);
    EXPECT_EQ(steps(), 2u);
    // Ends with the second paste redone, so the two undos below are both needed to get back to the
    // state before the first paste.
    expectUndoRedo(once, dump());
    ChangeStack::instance().undo();
    ChangeStack::instance().undo();
    EXPECT_EQ(dump(), before);
}

TEST_F(KeysTest, NothingToPasteWithoutASelectionOrOnceTheCopiedSliceIsGone) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 2000));
    key(TimelineKey::c);
    EXPECT_EQ(viewport_.copiedSlice(), nullptr);
    key(TimelineKey::v);
    EXPECT_EQ(steps(), 0u);

    click(x(1000), y(track(EditTrackType::video)));
    key(TimelineKey::c);
    key(TimelineKey::deleteKey);
    ASSERT_TRUE(track(EditTrackType::video)->slices().empty());
    key(TimelineKey::v);
    EXPECT_TRUE(track(EditTrackType::video)->slices().empty()) << "a deleted slice pastes nothing";
    // The one step is the deletion itself; the paste after it must not add an empty step.
    EXPECT_EQ(steps(), 1u);
    (void)a;
}

TEST_F(KeysTest, DeletingTwoJoinedSlicesRemovesTheirTransitionOnceAndUndoRestoresIt) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 3000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 3000, 3000));
    auto c = put(EditTrackType::video, probe("c", EditSliceType::video, 7000, 1000));
    // The transition covers [2000, 4000) across the cut at 3000, so both deleted slices refer to
    // it. It must be removed once and come back once, or undo would leave a duplicate.
    join(2000, 2000, a, b);
    a->setSelected(true);
    b->setSelected(true);
    const std::string before = dump();
    key(TimelineKey::deleteKey);
    EXPECT_EQ(labels(EditTrackType::video), (std::vector<std::string>{"c@7000"}));
    EXPECT_TRUE(project_->transitions().empty());
    EXPECT_EQ(steps(), 1u);
    const std::string after = dump();
    expectUndoRedo(before, after);
    ChangeStack::instance().undo();
    EXPECT_EQ(project_->transitions().size(), 1u);

    // Again with nothing selected (undo unselects): no step. Backspace deletes as Delete does.
    key(TimelineKey::deleteKey);
    // The undo above took back the only step, so the count is 0 again, and a delete without a
    // target must not add one.
    EXPECT_EQ(steps(), 0u);
    c->setSelected(true);
    key(TimelineKey::backspace, KeyRepeat::autoRepeat);
    EXPECT_EQ(track(EditTrackType::video)->slices().size(), 3u) << "a repeat deletes nothing";
    key(TimelineKey::backspace);
    EXPECT_EQ(track(EditTrackType::video)->slices().size(), 2u);
}

TEST_F(KeysTest, SplitCutsTheSelectedSliceAtTheCursor) {
    auto a = put(EditTrackType::image, probe("a", EditSliceType::image, 1000, 3000));
    project_->updateDuration();
    // The press is 51.2 px from the cursor at 0, beyond the 10 px within which the cursor stays,
    // so this one click sets both the slice and the cut position.
    click(x(2000), y(track(EditTrackType::image)));  // selects a and puts the cursor at 2000
    ASSERT_EQ(project_->previewPts(), 2000);
    const std::string before = dump();
    key(TimelineKey::b);
    ASSERT_EQ(track(EditTrackType::image)->slices().size(), 2u);
    EXPECT_EQ(a->duration(), 1000);
    EXPECT_EQ(track(EditTrackType::image)->slices()[1]->start(), 2000);
    expectUndoRedo(before, dump());
    // The click before it stops playback with KeepCursor, so the last recorded value tells the
    // stop made for the key from the one made for the press.
    EXPECT_EQ(stops_.back(), StopCursor::TakePlayedPosition);
    const std::size_t made = steps();
    key(TimelineKey::other);
    EXPECT_EQ(steps(), made);
}

// Delete looks at the slice of the last secondary press first: while that is a transition still in
// the project, it goes and the selected slice stays. Once it is gone, the same key deletes the
// selection.
TEST_F(KeysTest, TheMenuSliceOutlivesPrimaryPressesUntilItsTransitionIsGone) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 4000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 4000, 4000));
    auto t = join(3000, 2000, a, b);
    const double py = y(track(EditTrackType::video));
    secondaryClick(x(3500), py);
    ASSERT_EQ(gestures_->menuSlice(), t);
    // 6000 lies beyond the transition's end at 5000, so the press hits b itself and not the mark.
    click(x(6000), py);  // selects b
    ASSERT_TRUE(b->selected());
    key(TimelineKey::deleteKey);
    EXPECT_TRUE(project_->transitions().empty()) << "the transition of the secondary press goes";
    EXPECT_EQ(track(EditTrackType::video)->slices().size(), 2u);
    b->setSelected(true);
    key(TimelineKey::deleteKey);
    EXPECT_EQ(labels(EditTrackType::video), (std::vector<std::string>{"a@0"}));
}

TEST_F(KeysTest, TheMenuOffersEntriesByTheKindOfPress) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 4000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 4000, 4000));
    join(3000, 2000, a, b);
    const double py = y(track(EditTrackType::video));
    const std::string single = "item1:Edit item2:Up Level item3:Down Level item4:copy item5:Delete ";
    secondaryClick(x(1000), py);
    EXPECT_EQ(describe(entries()), single);
    secondaryClick(x(3500), py);
    EXPECT_EQ(describe(entries()), "item1:EditTrans item5:DeleteTrans ");
    secondaryClick(x(9000), py);
    EXPECT_EQ(describe(entries()), single) << "empty canvas";
    a->setSelected(true);
    b->setSelected(true);
    // The press lands on b, one of two selected slices, so the group is kept. Entries that need a
    // single slice are then disabled, and copy is left out altogether.
    secondaryClick(x(6000), py);
    EXPECT_EQ(describe(entries()), "item1:Edit(off) item2:Up Level(off) item3:Down Level(off) item5:Delete ");
    // Delete is the last entry in the list. Both slices go in one undo step.
    entries().back().action();
    EXPECT_TRUE(track(EditTrackType::video)->slices().empty()) << "Delete acts on the whole selection";
    EXPECT_EQ(steps(), 1u);
}

// The entries look the same as on a slice and are enabled, so each action has to cope by itself
// with having no slice to work on.
TEST_F(KeysTest, OnEmptyCanvasNoEntryActs) {
    put(EditTrackType::video, probe("a", EditSliceType::video, 0, 4000));
    secondaryClick(x(9000), y(track(EditTrackType::video)));
    const std::string before = dump();
    for (const ContextMenuEntry& entry : entries())
        entry.action();
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(viewport_.editingSlice(), nullptr);
}

TEST_F(KeysTest, TheMenuWidgetHas25PixelRowsAndRunsTheChosenEntry) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 0, 2000));
    auto b = put(EditTrackType::video, probe("b", EditSliceType::video, 2000, 2000));
    secondaryClick(x(1000), y(track(EditTrackType::video)));
    QWidget parent;
    QMenu* menu = makeTimelineContextMenu(entries(), &parent);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    // popup returns at once, unlike exec, so the test can go on to measure the rows and trigger an
    // action while the menu is open.
    menu->popup(QPoint(10, 10));
    for (QAction* action : actions)
        EXPECT_EQ(menu->actionGeometry(action).height(), 25) << action->text().toStdString();
    EXPECT_EQ(actions[3]->data().toString(), QStringLiteral("item4"));
    // "copy": a copy of a right after it, pushing b.
    actions[3]->trigger();
    // The copy takes [2000, 4000), directly after a, and b moves from 2000 to 4000. The copy is
    // listed last because it was added last.
    EXPECT_EQ(labels(EditTrackType::video), (std::vector<std::string>{"a@0", "b@4000", "@2000"}));
    menu->close();
}

TEST_F(KeysTest, EditMovesTheCursorIntoTheSliceOnlyWhenItIsOutsideOrFarAfterThePress) {
    auto a = put(EditTrackType::video, probe("a", EditSliceType::video, 1000, 8000));
    project_->updateDuration();
    const double py = y(track(EditTrackType::video));
    const struct {
        std::int64_t cursor;
        std::int64_t expected;
    } cases[] = {
        {500, 2000},   // before the slice
        {9500, 2000},  // after it
        {2800, 2000},  // more than 20 px (781 ms) after the press at 2000
        {2700, 2700},  // within 20 px after it
        {1500, 1500},  // before the press but inside the slice
    };
    for (const auto& c : cases) {
        project_->setPreviewPts(c.cursor);
        // 0.4 px is about 15.6 ms, less than one frame of 33 ms, so the pressed time of about 2015
        // still rounds down to the frame at 2000.
        press(x(2000) + 0.4, py, static_cast<unsigned>(PointerButton::secondary));
        release(x(2000) + 0.4, py);
        actions_->editSelectedSlice();
        EXPECT_EQ(project_->previewPts(), c.expected) << c.cursor;
        EXPECT_EQ(viewport_.editingSlice(), a);
        // Without this the panel would still show a in the next round, and the check above would
        // pass even if Edit opened nothing.
        viewport_.setEditingSlice(nullptr);
    }
}

}  // namespace
