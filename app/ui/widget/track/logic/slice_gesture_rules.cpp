/*
 * Works out where a slice would lie during a trim or a move and writes that into the gesture
 * state, leaving the project untouched. Each trim starts from the slice's stored values, applies
 * the pixel distance since the press, and then narrows the result by shortest length, neighbours
 * and media in that order, so that the later limits win. A move looks for a snap on the other
 * tracks first and then holds the vertical shift within rows of the same type. Because nothing
 * accumulates between calls, dx and dy must be totals since the press, not steps.
 */
#include "ui/widget/track/logic/slice_gesture_rules.h"

#include <algorithm>
#include <cstdlib>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_time.h"
#include "drawable/edit_track.h"
#include "ui/widget/track/logic/slice_facts_source.h"
#include "ui/widget/track/logic/temp_edit_model.h"

namespace cutloom {

namespace {

// Transitions overlap the slices they join, so counting them would stop a trim at the transition
// instead of at the next slice.
bool isNeighbour(const EditSlice& other, const EditSlice& slice) {
    return &other != &slice && other.type() != EditSliceType::transition;
}

}  // namespace

SliceGestureRules::SliceGestureRules(const EditProject& project, const SliceFactsSource& facts,
                                     double pixelsPerSecond, Snapping snapping)
    : project_(project),
      facts_(facts),
      pps_(pixelsPerSecond),
      snapping_(snapping),
      rows_(TrackRows::of(project)) {}

// A slice that overlaps the given one is passed over, since its end lies after the start. Ends at
// 400 and 900 before a start of 1000 give 900.
std::int64_t SliceGestureRules::startTimeEdge(const EditTrack& track, const EditSlice& slice) {
    std::int64_t edge = -1;
    for (const std::shared_ptr<EditSlice>& other : track.slices())
        if (isNeighbour(*other, slice) && other->end() <= slice.start()) edge = std::max(edge, other->end());
    return edge;
}

// A slice with the very same start counts too; moveRightBar then finds no room and keeps the
// length.
std::int64_t SliceGestureRules::endTimeEdge(const EditTrack& track, const EditSlice& slice) {
    std::int64_t edge = -1;
    for (const std::shared_ptr<EditSlice>& other : track.slices())
        if (isNeighbour(*other, slice) && other->start() >= slice.start() &&
            (edge == -1 || other->start() < edge))
            edge = other->start();
    return edge;
}

double SliceGestureRules::sliceOffsetY(const EditSlice& slice) const {
    const TrackRow* row = rows_.rowHolding(slice);
    return row ? row->top : 0;
}

std::shared_ptr<EditTrack> SliceGestureRules::targetTrack(EditTrackType type, double y) const {
    return rows_.targetTrack(type, y);
}

std::optional<std::int64_t> SliceGestureRules::mediaEndLimit(const EditSlice& slice) const {
    const SliceFacts facts = facts_.describe(slice);
    const std::int64_t inPoint = slice.offset().value_or(0);
    std::optional<std::int64_t> room;  // the longest length the media allow
    switch (facts.kind) {
        case SliceKind::video:
            if (!facts.media) return slice.end();  // nothing known of the media: never longer
            // Media length is in microseconds and the timeline in milliseconds: 3000000 us with an
            // in-point of 500 leaves 2500 ms.
            room = facts.media->durationUs / 1000 - inPoint;
            break;
        case SliceKind::sticker:
            // A sticker with no known length has no room, so its media end is not after its start
            // and moveRightBar leaves the length alone.
            room = facts.sourceDuration - inPoint;
            break;
        case SliceKind::audio:
            room = facts.media ? facts.media->durationUs / 1000 - inPoint : kUnprobedAudioMs;
            break;
        default:
            return std::nullopt;
    }
    const std::int64_t mediaEnd = slice.start() + *room;
    // On the grid; a slice already ending inside its last frame of media keeps its end, one running past
    // its media (an in-point raised meanwhile) is cut back to the grid inside them.
    const std::int64_t gridEnd = floorToGrid(mediaEnd);
    return slice.end() <= mediaEnd ? std::max(gridEnd, slice.end()) : gridEnd;
}

void SliceGestureRules::moveRightBar(const EditSlice& slice, double dx, TempEditModel& temp) const {
    // Current values are written before the zero check, so dragging back to the press point undoes
    // the provisional trim, and no limit touches a slice that was not moved.
    const std::int64_t dt = px2time(dx, pps_);
    temp.startPts = slice.start();
    temp.duration = slice.duration();
    if (dt == 0) return;
    // The shortest length comes first and the limits after it, so a near neighbour may leave less.
    // With a slice from 1000 to 2000, a next start of 2300 and an edge dragged to 2600, the end
    // becomes 2300 and the length 1300.
    std::int64_t end = std::max(moveEdge(slice.end(), dt), shiftByFrames(slice.start(), shortestFrames()));
    if (const auto track = project_.getSliceTrack(slice)) {
        const std::int64_t next = endTimeEdge(*track, slice);
        if (next != -1) end = std::min(end, next);
    }
    if (const auto limit = mediaEndLimit(slice)) end = std::min(end, *limit);
    // Limits that leave no room (a neighbour at the same start, media used up) change nothing.
    temp.duration = end > slice.start() ? end - slice.start() : slice.duration();
}

void SliceGestureRules::moveLeftBar(const EditSlice& slice, double dx, TempEditModel& temp) const {
    const std::int64_t dt = px2time(dx, pps_);
    temp.startPts = slice.start();
    temp.duration = slice.duration();
    if (dt == 0) return;
    // Mirror of the right trim: the start may come no nearer to the fixed end than the shortest
    // length, before the previous slice and the media's start push it later.
    std::int64_t start = std::min(moveEdge(slice.start(), dt), shiftByFrames(slice.end(), -shortestFrames()));
    if (const auto track = project_.getSliceTrack(slice)) {
        const std::int64_t previous = startTimeEdge(*track, slice);
        if (previous != -1) start = std::max(start, previous);
    }
    if (const auto inPoint = slice.offset()) {
        // The in-point never goes below 0; the edge stops on the grid at or after the media's start.
        const std::int64_t mediaStart = slice.start() - *inPoint;
        // Rounding up keeps the edge from passing the media's start. With a very small in-point
        // the next grid point can lie after the current start, and the minimum then keeps the
        // slice where it is.
        if (start < mediaStart) start = std::min(slice.start(), ceilToGrid(mediaStart));
    }
    // No length would be left, so the current values written above stand.
    if (start >= slice.end()) return;
    temp.startPts = start;
    temp.duration = slice.end() - start;
}

std::optional<SliceGestureRules::SnapCandidate> SliceGestureRules::snapCandidate(const EditSlice& slice,
                                                                                 TimeSpan moved) const {
    const TimeSpan original{slice.start(), slice.end()};
    const auto own = project_.getSliceTrack(slice);
    std::optional<SnapCandidate> best;
    for (const TrackRow& row : rows_.rows()) {
        // A slice does not snap to others on its own track. A slice on no track is compared with
        // the slices of all rows.
        if (row.track == own) continue;
        for (const std::shared_ptr<EditSlice>& other : row.track->slices()) {
            if (other->type() == EditSliceType::transition) continue;
            const std::int64_t a = other->start();
            const std::int64_t b = other->end();
            // The other slice's edge nearest the new start and the one nearest the new end; ties take its
            // start.
            const std::int64_t m = std::abs(moved.start - b) < std::abs(moved.start - a) ? b : a;
            // For a move to 980..1980 beside a slice at 1000..2500, the start is nearest 1000 and
            // the end nearest 2500. The start snap shifts by 20 ms, the end snap by about 520, so
            // the start wins.
            const std::int64_t n = std::abs(moved.end - b) < std::abs(moved.end - a) ? b : a;
            SnapCandidate candidate{spanStartingAt(original, m), m, 0};
            const std::optional<TimeSpan> endAligned = spanEndingAt(original, n);
            // The end snaps when that moves the slice less; an end snap that would start before 0 is none.
            if (endAligned && std::abs(moved.start - endAligned->start) < std::abs(moved.start - m))
                candidate = SnapCandidate{*endAligned, n, 0};
            candidate.distance = std::abs(moved.start - candidate.span.start);
            // The break leaves only this row's loop. An exact match in a later row replaces this
            // one, while among equal distances above 0 the first found stays.
            if (candidate.distance == 0) {
                best = candidate;
                break;  // an exact match ends the search of this track
            }
            if (!best || candidate.distance < best->distance) best = candidate;
        }
    }
    if (!best) return std::nullopt;
    // Either reach is enough. At 100 pixels per second 10 px are 100 ms; at 1000 they are only 10
    // ms, and the fixed 30 ms decides.
    if (best->distance < px2time(kSnapPx, pps_) || best->distance <= kSnapMs) return best;
    return std::nullopt;
}

void SliceGestureRules::moveCenter(const EditSlice& slice, double dx, double dy, TempEditModel& temp) const {
    TimeSpan moved = moveSpan(TimeSpan{slice.start(), slice.end()}, px2time(dx, pps_));
    // Cleared on each call so that a guide from an earlier position does not linger; alignPts is
    // written only together with a snap.
    temp.isAligned = false;
    if (snapping_ == Snapping::on) {
        if (const auto snap = snapCandidate(slice, moved)) {
            moved = snap->span;
            temp.isAligned = true;
            temp.alignPts = snap->guide;
        }
    }
    temp.startPts = moved.start;
    temp.duration = moved.duration();

    temp.offsetY = 0;
    // The slice's own row proves that its type has a first and a last row, so both lookups can be
    // dereferenced. With rows of the type at 0, 60 and 120 and the slice at 60, dy is held between
    // -60 and 60.
    if (const TrackRow* own = rows_.rowHolding(slice)) {
        const EditTrackType type = own->track->type();
        const double first = rows_.firstOfType(type)->top;
        const double last = rows_.lastOfType(type)->top;
        temp.offsetY = std::clamp(dy, first - own->top, last - own->top);
    }
}

}  // namespace cutloom
