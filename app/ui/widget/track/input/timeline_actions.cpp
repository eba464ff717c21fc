/*
 * Carries out the key and menu commands of the timeline. Most follow one path: the project builds
 * the changes, a ChangeList gathers them without duplicate transition removals, and push hands
 * them to the undo stack as one group. The menu commands work on the gesture controller's menu
 * slice, while copy and delete also go by the selection. Commands that use the cursor as an edit
 * position stop playback first, so that they see the position that was played.
 */
#include "ui/widget/track/input/timeline_actions.h"

#include <algorithm>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/input/change_list.h"
#include "ui/widget/track/input/input_playback.h"
#include "ui/widget/track/input/timeline_gesture_controller.h"
#include "ui/widget/track/logic/slice_placement.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "ui/widget/track/logic/track_rows.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"
#include "undo/remove_transition_change.h"

namespace cutloom {

namespace {

constexpr double kEditCursorDistancePx = 20;

bool isPicture(const EditSlice& slice) {
    return slice.type() == EditSliceType::video || slice.type() == EditSliceType::image;
}

}  // namespace

TimelineActions::TimelineActions(EditProject& project, TrackViewportModel& viewport,
                                 TimelineGestureController& gestures, TimelineInputServices services)
    : project_(project), viewport_(viewport), gestures_(gestures), services_(std::move(services)) {}

// The result tells whether the key belongs to the timeline. Repeats of a known key are claimed as
// well, but do nothing.
bool TimelineActions::keyDown(TimelineKey key, KeyRepeat repeat) {
    if (key == TimelineKey::other) return false;
    if (repeat == KeyRepeat::autoRepeat) return true;  // a held key acts once
    switch (key) {
        case TimelineKey::deleteKey:
        case TimelineKey::backspace:
            deleteSelectedSlice();
            break;
        case TimelineKey::c:
            copyToClipboard();
            break;
        case TimelineKey::v:
            paste();
            break;
        case TimelineKey::b:
            splitCurrentSlice();
            break;
        case TimelineKey::other:
            break;
    }
    return true;
}

// An empty list is dropped, so a command that changed nothing leaves no undo step.
void TimelineActions::push(ChangeList& changes) {
    if (changes.empty()) return;
    ChangeStack::instance().addGroup(changes.take());
}

// Deletes either the transition under the menu or the selected slices, not both. The menu slice
// may be a transition the project no longer holds, so it is looked up by address first; if it is
// missing, or several slices are selected, the selection is used.
void TimelineActions::deleteSelectedSlice() {
    ChangeList changes;
    const std::shared_ptr<EditSlice>& menuSlice = gestures_.menuSlice();
    const auto& transitions = project_.transitions();
    const bool menuTransitionHeld =
        menuSlice && menuSlice->type() == EditSliceType::transition &&
        std::any_of(transitions.begin(), transitions.end(),
                    [&menuSlice](const auto& held) { return held.get() == menuSlice.get(); });
    if (!gestures_.isMultiSelect() && menuTransitionHeld) {
        changes.add(project_.removeSlice(menuSlice));
    } else {
        const TrackRows rows = TrackRows::of(project_);
        for (const TrackRow& row : rows.rows()) {
            // Copied: the removals are only named here, but the list is walked while they are.
            const std::vector<std::shared_ptr<EditSlice>> slices = row.track->slices();
            // Selected transitions are skipped here. Two selected neighbours may both name the
            // transition between them, and ChangeList keeps only the first removal.
            for (const std::shared_ptr<EditSlice>& slice : slices)
                if (slice->selected() && slice->type() != EditSliceType::transition)
                    changes.add(project_.removeSlice(slice));
        }
    }
    push(changes);
    // Comes last, since the choice above still reads the menu slice.
    gestures_.clearTouchSlice();
}

// Keeps only the last of several selected slices; with nothing selected the clipboard is emptied.
void TimelineActions::copyToClipboard() {
    const std::vector<std::shared_ptr<EditSlice>> selected = project_.selectedSlices();
    viewport_.setCopiedSlice(selected.empty() ? nullptr : selected.back());
}

// Shared by paste and the menu's copy. The new slice, the shifts that make room for it and the
// transition removals go into one group, so a single undo takes back all of them.
void TimelineActions::addCopy(const std::shared_ptr<EditTrack>& track, const EditSlice& slice,
                              std::int64_t start) {
    ChangeList changes;
    std::unique_ptr<AddSliceChange> addition = project_.copySlice(track, slice, start);
    // Fetched before the change is moved into the list, because addition is null afterwards.
    const std::shared_ptr<EditSlice> copy = addition->slice();
    changes.add(std::move(addition));
    const SlicePlacement placement(
        project_, viewport_.pixelsPerSecond(),
        [this](const std::shared_ptr<EditSlice>& moved) { return project_.updateTransitionSlicePts(moved); });
    changes.add(placement.place(copy, copy->start(), *track));
    // A picture's transition to its right neighbour is removed in the same step. If the placement
    // has already named that removal, ChangeList drops this one.
    if (isPicture(slice))
        if (auto after = project_.getTransitionByLeftSlice(&slice); after && after->rightSlice())
            changes.add(std::make_unique<RemoveTransitionChange>(project_, after));
    push(changes);
    // Follows the push, so that the duration is worked out with the copy in place.
    project_.updateDuration();
}

// The stop has to precede the reading of previewPts, which is where the copy will start. The copy
// goes to the track that holds the original.
void TimelineActions::paste() {
    const std::shared_ptr<EditSlice> copied = viewport_.copiedSlice();
    if (!copied) return;
    stopTimelinePlayback(services_, project_, StopCursor::TakePlayedPosition);
    const std::shared_ptr<EditTrack> track = project_.getSliceTrack(*copied);
    if (!track) return;  // deleted since it was copied
    addCopy(track, *copied, project_.previewPts());
}

// The stop comes first so that the split happens at the played position.
void TimelineActions::splitCurrentSlice() {
    stopTimelinePlayback(services_, project_, StopCursor::TakePlayedPosition);
    ChangeList changes;
    changes.add(project_.splitCurrentSlice());
    push(changes);
}

void TimelineActions::copySelectedSlice() {
    const std::shared_ptr<EditSlice> slice = gestures_.menuSlice();
    if (!slice) return;
    const std::shared_ptr<EditTrack> track = project_.getSliceTrack(*slice);
    if (!track) return;
    // The copy starts where the original ends: one that runs from 2 s to 5 s gets its copy at 5 s.
    addCopy(track, *slice, slice->end());
}

void TimelineActions::moveToPrevious() {
    if (!gestures_.menuSlice()) return;
    ChangeList changes;
    changes.add(project_.moveToPrevious(gestures_.menuSlice()));
    push(changes);
}

void TimelineActions::moveToNext() {
    if (!gestures_.menuSlice()) return;
    ChangeList changes;
    changes.add(project_.moveToNext(gestures_.menuSlice()));
    push(changes);
}

// Opens the slice for editing and makes sure that the cursor is at a useful place. The touched x
// plus the scroll offset gives a time, rounded down to a frame and kept within the project.
void TimelineActions::editSelectedSlice() {
    const std::shared_ptr<EditSlice> slice = gestures_.menuSlice();
    if (!slice) return;
    const double pps = viewport_.pixelsPerSecond();
    const std::int64_t time = std::clamp<std::int64_t>(
        frameFloor(px2time(gestures_.touchPoint().x + viewport_.offsetX(), pps)), 0, project_.duration());
    const std::int64_t cursor = project_.previewPts();
    // The cursor stays if it is inside the slice and no more than 20 px right of the touch. At 100
    // pixels per second that is 0.2 s: touched at 3.0 s, a cursor at 3.1 s stays and one at 3.3 s
    // moves to 3.0 s. A cursor left of the touch but inside the slice stays too.
    if (cursor < slice->start() || cursor > slice->end() ||
        cursor > time + px2time(kEditCursorDistancePx, pps))
        project_.setPreviewPts(time);
    viewport_.setEditingSlice(slice);
}

}  // namespace cutloom
