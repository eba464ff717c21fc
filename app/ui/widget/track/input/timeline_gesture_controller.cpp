/*
 * Handles a pointer gesture in stages that share temp_, touchMode_, touchSlice_ and multiSelect_.
 * press picks the kind of gesture from what lies under the point, move turns the pointer's
 * distance into provisional values in temp_, and release compares those with the slices and
 * collects the differences in one ChangeList, pushed as a single group. The commit methods write
 * new times to the slices at once, because the transition refit and the placement after them work
 * from those times, while a change of track waits for the push. touchUp has to follow the commit,
 * since it resets the temp_ values the commit reads.
 */
#include "ui/widget/track/input/timeline_gesture_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_time.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/input/change_list.h"
#include "ui/widget/track/input/input_playback.h"
#include "ui/widget/track/logic/slice_gesture_rules.h"
#include "ui/widget/track/logic/slice_placement.h"
#include "ui/widget/track/logic/temp_edit_model.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"
#include "undo/remove_slice_change.h"
#include "undo/remove_transition_change.h"
#include "undo/slice_duration_change.h"
#include "undo/slice_offset_change.h"
#include "undo/slice_pts_change.h"

namespace cutloom {

namespace {

bool isPicture(const EditSlice& slice) {
    return slice.type() == EditSliceType::video || slice.type() == EditSliceType::image;
}

// False for a null transition, so the result of a project lookup can be passed in directly.
bool joinsTwo(const std::shared_ptr<EditTransitionSlice>& transition) {
    return transition && transition->leftSlice() && transition->rightSlice();
}

}  // namespace

TimelineGestureController::TimelineGestureController(EditProject& project, TrackViewportModel& viewport,
                                                     TempEditModel& temp, const SliceFactsSource& facts,
                                                     TimelineInputServices services)
    : project_(project), viewport_(viewport), temp_(temp), facts_(facts), services_(std::move(services)) {}

TimelineGestureController::~TimelineGestureController() = default;

TimelineView TimelineGestureController::view() const {
    return TimelineView{viewport_.pixelsPerSecond(), viewport_.offsetX(), viewport_.offsetY(), 0, 0};
}

// The fallback clock has an arbitrary zero point, so its values mean something only as differences
// between two calls.
std::int64_t TimelineGestureController::now() const {
    if (services_.now) return services_.now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TimelineGestureController::stopPlayback(StopCursor cursor) {
    stopTimelinePlayback(services_, project_, cursor);
}

void TimelineGestureController::fireTrackNotifier() {
    project_.trackNotifier().update();
}

// Either condition is enough, and both bounds count. After a press at (100, 40), a pointer at
// (149, 40) 120 ms later is still a click, while (150, 40) is a drag; from 300 ms on, an unmoved
// pointer is one too. The answer is not remembered: a pointer that returns near the press before
// 300 ms is a click again, and release then commits nothing.
bool TimelineGestureController::isDrag(CanvasPoint point) const {
    return now() - pressTime_ >= kDragDelayMs || std::abs(point.x - touch_.x) >= kDragDistance ||
           std::abs(point.y - touch_.y) >= kDragDistance;
}

// Starts a new gesture by dropping whatever the previous one left in temp_. A secondary press
// branches off early, so it neither reports a touch nor counts as the first half of a double
// press.
void TimelineGestureController::press(const PointerEvent& event) {
    const CanvasPoint point = event.position;
    temp_.reset();
    stopPlayback(StopCursor::KeepCursor);
    rightClick_ = event.isSecondaryPress();
    touch_ = point;
    pressTime_ = now();
    const TimelineHitTest hits(project_, view());
    const TimelineHitTest::SliceHit hit = hits.findSliceAtPos(point);
    if (rightClick_) {
        secondaryPress(hits, hit, point);
        return;
    }

    if (services_.touchChanged) services_.touchChanged(true);
    const bool doublePress = lastTouchTime_ && pressTime_ - *lastTouchTime_ < kDoublePressMs &&
                             std::abs(point.x - lastTouchPosition_.x) < kDoublePressDistance &&
                             std::abs(point.y - lastTouchPosition_.y) < kDoublePressDistance;
    const std::shared_ptr<EditSlice>& slice = hit.slice;
    multiSelect_ = false;
    // Control only adds to the selection; pressing a selected slice with it held does not deselect
    // that slice. The count is taken after the pressed slice is selected, so Control-pressing a
    // second slice gives 2 and starts a group move. With a count of 1 the press goes on as that of
    // a single slice.
    if (slice && (slice->selected() || ctrlPressed_)) {
        slice->setSelected(true);
        multiSelect_ = hits.selectedSliceCount() > 1;
    }
    // Runs before the gesture edits anything, while the slices still have the times they had at
    // the press.
    project_.recordTransitionTime();

    if (multiSelect_) {
        if (doublePress) openPanelAt(hits, hit, point);
        touchMode_ = TouchMode::center;
        temp_.isMoving = true;
        fireTrackNotifier();
    } else {
        // Clears the old selection before the pressed slice is selected again. On empty canvas
        // touchSlice_ becomes null, which is how release later knows that a rubber band has
        // nothing to commit.
        project_.unSelectedAll();
        touchSlice_ = slice;
        if (slice) {
            slice->setSelected(true);
            const double startX = hits.xOf(slice->start());
            const double endX = hits.xOf(slice->end());
            // The start is tested first and wins where the zones overlap. On a slice drawn from x
            // 100 to 110, a press at 105 is 5 px from both ends and trims the left one. Beyond the
            // ends only an already selected slice is hit, so an unselected one is trimmed from
            // inside its span.
            if (std::abs(point.x - startX) <= kTrimZone)
                touchMode_ = TouchMode::left;
            else if (std::abs(point.x - endX) <= kTrimZone)
                touchMode_ = TouchMode::right;
            else
                touchMode_ = TouchMode::center;
            // The provisional values begin equal to the slice's own, so a long press without
            // movement finds no difference at release and leaves no undo step.
            temp_.slice = slice;
            temp_.startPts = slice->start();
            temp_.duration = slice->duration();
            temp_.isEditing = true;
            if (viewport_.editingSlice() || doublePress) openPanelAt(hits, hit, point);
        } else {
            temp_.selectStart = point;
            temp_.selectEnd = point;
            temp_.isSelecting = true;
            viewport_.setEditingSlice(nullptr);
        }
        emit project_.changed();
        fireTrackNotifier();
    }

    // A press on empty canvas starts a rubber band and leaves the play cursor alone.
    if (slice) placeCursorAtPress(point);
    // Stored last, because the double press test above needs the previous press. A third quick
    // press therefore pairs with the second and is a double press as well.
    lastTouchTime_ = pressTime_;
    lastTouchPosition_ = point;
}

void TimelineGestureController::secondaryPress(const TimelineHitTest& hits,
                                               const TimelineHitTest::SliceHit& hit, CanvasPoint point) {
    // A secondary press inside a group keeps the whole selection. Its release returns before
    // touchUp, so multiSelect_ is still set when the context menu is asked for.
    if (hit.slice && hit.slice->selected() && hits.selectedSliceCount() > 1) {
        multiSelect_ = true;  // the menu acts on the selection
        return;
    }
    multiSelect_ = false;
    project_.unSelectedAll();
    if (hit.slice) hit.slice->setSelected(true);
    touchSlice_ = hit.slice;
    menuSlice_ = hit.slice;
    // A transition mark under the point takes the menu over from the slice, while touchSlice_ and
    // the selection stay with the slice.
    if (auto transition = hits.findClickTransition(hit, point)) menuSlice_ = std::move(transition);
    fireTrackNotifier();
}

// A transition mark lies over its slice, so it is tried first; otherwise the slice itself becomes
// the edited one.
void TimelineGestureController::openPanelAt(const TimelineHitTest& hits, const TimelineHitTest::SliceHit& hit,
                                            CanvasPoint point) {
    if (auto transition = hits.findClickTransition(hit, point))
        viewport_.setEditingSlice(std::move(transition));
    else
        viewport_.setEditingSlice(hit.slice);
}

// Compares in content pixels, which include the scroll offset. With an offset of 200, a press at x
// 50 is content x 250: a cursor at 242 is 8 px away and stays, one at 230 is 20 px away and moves.
// The new time is floored to a frame and kept between 0 and the project's duration.
void TimelineGestureController::placeCursorAtPress(CanvasPoint point) {
    const TimelineView now = view();
    const double contentX = point.x + now.offsetX;
    const std::int64_t time = std::max<std::int64_t>(0, frameFloor(px2time(contentX, now.pixelsPerSecond)));
    const double cursorX = timeToX(project_.previewPts(), now.pixelsPerSecond);
    if (std::abs(cursorX - contentX) > kCursorFollowDistance)
        project_.setPreviewPts(std::min(project_.duration(), time));
}

void TimelineGestureController::move(const PointerEvent& event) {
    const CanvasPoint point = event.position;
    // Below the drag threshold temp_ is not touched, so a slightly shaky click does not shift the
    // slice.
    if (rightClick_ || !isDrag(point)) return;
    if (temp_.isSelecting) {
        selectByBand(point);
        temp_.selectEnd = point;
        fireTrackNotifier();
    } else if (temp_.isMoving) {
        // A group moves in time only; the vertical distance is ignored.
        temp_.offsetX = point.x - touch_.x;
        fireTrackNotifier();
    } else if (temp_.isEditing && touchSlice_) {
        const double dx = point.x - touch_.x;
        const double dy = point.y - touch_.y;
        const SliceGestureRules rules(project_, facts_, viewport_.pixelsPerSecond(),
                                      viewport_.autoAlignment() ? Snapping::on : Snapping::off);
        switch (touchMode_) {
            case TouchMode::center:
                rules.moveCenter(*touchSlice_, dx, dy, temp_);
                break;
            case TouchMode::left:
                rules.moveLeftBar(*touchSlice_, dx, temp_);
                break;
            case TouchMode::right:
                rules.moveRightBar(*touchSlice_, dx, temp_);
                break;
            case TouchMode::none:
                return;
        }
        fireTrackNotifier();
    }
}

// Recomputes the selection from the whole band on each move, so a slice the band has left again is
// deselected. A partial overlap is enough.
void TimelineGestureController::selectByBand(CanvasPoint point) {
    const TimelineHitTest hits(project_, view());
    const CanvasRect band = CanvasRect::spanning(temp_.selectStart, point);
    for (const TrackRow& row : hits.rows().rows()) {
        const double top = hits.canvasTop(row);
        // Uses the same 2 px gap as the hit test. For a row whose top is at 100, a band ending at
        // 102 does not touch it and one ending at 103 does.
        const bool rowTouched =
            band.top < top + row.height && band.bottom > top + TimelineHitTest::kRowTopGap;
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices()) {
            if (slice->type() == EditSliceType::transition) continue;
            const bool inside =
                rowTouched && hits.xOf(slice->end()) > band.left && band.right > hits.xOf(slice->start());
            if (slice->selected() != inside) slice->setSelected(inside);
        }
    }
}

void TimelineGestureController::release(const PointerEvent& event) {
    const CanvasPoint point = event.position;
    if (rightClick_) {
        rightClick_ = false;
        if (services_.openContextMenu) services_.openContextMenu(point);
        return;
    }
    if (services_.touchChanged) services_.touchChanged(false);
    // Clicks and rubber bands end here without an undo step; the selection made by press or move
    // stays.
    if (!isDrag(point) || (!multiSelect_ && !touchSlice_)) {
        touchUp();
        fireTrackNotifier();
        return;
    }

    ChangeList changes;
    if (multiSelect_) {
        commitGroup(changes);
    } else {
        // Snapping is off because the rules serve only to find the target track here; the times
        // were already settled in temp_ during the move.
        const SliceGestureRules rules(project_, facts_, viewport_.pixelsPerSecond(), Snapping::off);
        switch (touchMode_) {
            case TouchMode::center:
                commitCenter(changes, rules);
                break;
            case TouchMode::left:
                commitLeft(changes);
                break;
            case TouchMode::right:
                commitRight(changes);
                break;
            case TouchMode::none:
                break;
        }
    }
    touchUp();
    if (changes.empty()) {
        // A drag that ends where it began changes nothing and leaves no undo step.
        project_.setPreviewPts(project_.previewPts());
        fireTrackNotifier();
        return;
    }
    // Added after the commit has written the new times, and before the push, so that it belongs to
    // the same undo step as the move or trim.
    changes.add(project_.removeChangedTransition());
    ChangeStack::instance().addGroup(changes.take());
    project_.updateDuration();
    project_.setPreviewPts(project_.previewPts());
}

// The track serves only as a check: a slice that is on no track gets no transition update.
void TimelineGestureController::refit(ChangeList& changes, const std::shared_ptr<EditSlice>& slice,
                                      const EditTrack* track) {
    if (track) changes.add(project_.updateTransitionSlicePts(slice));
}

// Expects the slice to have its new start already. The callback gives the placement the same
// transition update that refit uses, and its changes join the same list.
void TimelineGestureController::place(ChangeList& changes, const std::shared_ptr<EditSlice>& slice,
                                      const EditTrack& track) {
    const SlicePlacement placement(
        project_, viewport_.pixelsPerSecond(),
        [this](const std::shared_ptr<EditSlice>& moved) { return project_.updateTransitionSlicePts(moved); });
    changes.add(placement.place(slice, slice->start(), track));
}

void TimelineGestureController::commitGroup(ChangeList& changes) {
    if (temp_.offsetX == 0) return;
    const std::int64_t dt = px2time(temp_.offsetX, viewport_.pixelsPerSecond());
    // A small offset can come to no time at all when zoomed in far, and then nothing is recorded.
    if (dt == 0) return;
    const TrackRows rows = TrackRows::of(project_);
    for (const TrackRow& row : rows.rows()) {
        // A separate list, so that sorting does not reorder the track's own slices. Each row is
        // laid out on its own, and slices on different tracks do not hold each other back.
        std::vector<std::shared_ptr<EditSlice>> group;
        for (const std::shared_ptr<EditSlice>& slice : row.track->slices())
            if (slice->selected() && slice->type() != EditSliceType::transition) group.push_back(slice);
        std::stable_sort(group.begin(), group.end(),
                         [](const auto& a, const auto& b) { return a->start() < b->start(); });
        // Laid out in their order from 0: never before 0 and never over each other.
        std::int64_t end = 0;
        for (const std::shared_ptr<EditSlice>& slice : group) {
            // Take slices at 1000-2000 and 3000-4000 moved by -2500 ms. The first would start
            // before 0, so it is put at 0 and ends at 1000; the second would start near 500 and is
            // held at 1000. The gap between them closes, but their order stays.
            const std::int64_t start = std::max(end, moveEdge(slice->start(), dt));
            if (start != slice->start()) {
                changes.add(std::make_unique<SlicePtsChange>(project_, slice, slice->start(), start));
                slice->setStart(start);
                refit(changes, slice, row.track.get());
            }
            end = slice->end();  // a moved slice keeps its frames
        }
        // Placed in a second pass, once the whole group has its final starts. Placing inside the
        // first loop would set a slice against members of the group that still have their old
        // times.
        for (const std::shared_ptr<EditSlice>& slice : group)
            place(changes, slice, *row.track);
    }
}

// Commits a move in time, across tracks or both. The target track is looked up only after a
// vertical movement: with the slice's top at 80 and a drag of 30 down, the lookup is at 80 + 30 +
// 17 = 127. When no track is found there, the slice stays on its own.
void TimelineGestureController::commitCenter(ChangeList& changes, const SliceGestureRules& rules) {
    const std::shared_ptr<EditSlice> slice = touchSlice_;
    const std::shared_ptr<EditTrack> track = project_.getSliceTrack(*slice);
    std::shared_ptr<EditTrack> target;
    if (temp_.offsetY != 0 && track)
        target =
            rules.targetTrack(track->type(), rules.sliceOffsetY(*slice) + temp_.offsetY + kTargetTrackOffset);
    const bool crossTrack = target && target != track;
    if (temp_.startPts == slice->start() && temp_.duration == slice->duration() && !crossTrack) return;

    if (temp_.startPts != slice->start()) {
        changes.add(std::make_unique<SlicePtsChange>(project_, slice, slice->start(), temp_.startPts));
        slice->setStart(temp_.startPts);
    }
    // A move keeps the number of frames; on the 33/33/34 ms grid that can change the length by 1 ms.
    if (temp_.duration != slice->duration()) {
        changes.add(
            std::make_unique<SliceDurationChange>(project_, slice, slice->duration(), temp_.duration));
        slice->setDuration(temp_.duration);
    }
    std::shared_ptr<EditTrack> destination = track;
    if (crossTrack) {
        if (isPicture(*slice)) {
            // Only transitions to a neighbour on the old track go; a one-sided one moves with the slice.
            if (auto after = project_.getTransitionByLeftSlice(slice.get()); joinsTwo(after))
                changes.add(std::make_unique<RemoveTransitionChange>(project_, after));
            if (auto before = project_.getTransitionByRightSlice(slice.get()); joinsTwo(before))
                changes.add(std::make_unique<RemoveTransitionChange>(project_, before));
        }
        // track cannot be null here, because a target is only looked up when the slice has a
        // track. The removal is listed before the addition, so the slice is not on both tracks at
        // once.
        changes.add(std::make_unique<RemoveSliceChange>(project_, track, slice));
        changes.add(std::make_unique<AddSliceChange>(project_, target, slice));
        // The changes run only when the step is pushed: the slice is placed among the target's slices, not
        // among those of the track it still is on.
        destination = target;
    }
    // A slice on no track keeps its new start and length, but has no neighbours or transitions to
    // settle.
    if (!destination) return;
    refit(changes, slice, destination.get());
    place(changes, slice, *destination);
}

// Trims the start and shifts the in-point with it, so the remaining frames keep their place in
// time. Unlike a move, a trim refits the transitions but does not run the placement.
void TimelineGestureController::commitLeft(ChangeList& changes) {
    const std::shared_ptr<EditSlice> slice = touchSlice_;
    const std::int64_t start = slice->start();
    const std::optional<std::int64_t> inPoint = slice->offset();
    const std::int64_t before = inPoint.value_or(0);
    // The in-point moves by as many frames as the start (a grid time stays on the grid), never below 0.
    const std::int64_t inFrame = frameIndexOf(before);
    // With the start going from 1000 to 1100 ms (frame 30 to 33), an in-point of 100 ms (frame 3)
    // becomes frame 6, or 200 ms. An in-point of 105 keeps its 5 ms beyond the frame and becomes
    // 205. Moving the start 5 frames earlier instead would give frame -2, which becomes 0.
    const std::int64_t movedFrame = inFrame + nearestFrame(temp_.startPts) - nearestFrame(start);
    const std::int64_t after =
        movedFrame < 0 ? 0
                       : std::max<std::int64_t>(0, timeOfFrame(movedFrame) + (before - timeOfFrame(inFrame)));
    if (slice->duration() == temp_.duration && before == after && temp_.startPts == start) return;
    // A slice without an in-point is calculated as if it were 0, but none is written to it.
    if (inPoint && before != after) {
        changes.add(std::make_unique<SliceOffsetChange>(project_, slice, before, after));
        slice->setOffset(after);
    }
    if (temp_.startPts != start) {
        changes.add(std::make_unique<SlicePtsChange>(project_, slice, start, temp_.startPts));
        slice->setStart(temp_.startPts);
    }
    if (temp_.duration != slice->duration()) {
        changes.add(
            std::make_unique<SliceDurationChange>(project_, slice, slice->duration(), temp_.duration));
        slice->setDuration(temp_.duration);
    }
    refit(changes, slice, project_.getSliceTrack(*slice).get());
}

// Only the length changes; the start and the in-point stay as they are.
void TimelineGestureController::commitRight(ChangeList& changes) {
    const std::shared_ptr<EditSlice> slice = touchSlice_;
    if (temp_.duration == slice->duration()) return;
    changes.add(std::make_unique<SliceDurationChange>(project_, slice, slice->duration(), temp_.duration));
    slice->setDuration(temp_.duration);
    refit(changes, slice, project_.getSliceTrack(*slice).get());
}

// Leaves touchSlice_ set, so the last pressed slice can still be read after the release.
void TimelineGestureController::touchUp() {
    multiSelect_ = false;
    touchMode_ = TouchMode::none;
    temp_.reset();
}

void TimelineGestureController::hover(CanvasPoint point) {
    const TimelineHitTest hits(project_, view());
    const std::shared_ptr<EditSlice> slice = hits.findSliceAtPos(point).slice;
    // The old mark is cleared only when the pointer has moved to another slice or to none;
    // otherwise two slices would show it.
    if (slice != hoverSlice_ && hoverSlice_) hoverSlice_->setHover(false);
    hoverSlice_ = slice;
    if (hoverSlice_) hoverSlice_->setHover(true);
    fireTrackNotifier();
}

void TimelineGestureController::exit() {
    if (hoverSlice_) hoverSlice_->setHover(false);
    hoverSlice_.reset();
    fireTrackNotifier();
}

}  // namespace cutloom
