/*
 * Settles a slice among the others on a track and returns the changes made, in the order they were
 * applied. One pass sorts the others into those to push and the nearest one before; then the slice
 * is moved if needed, and the pushed ones are shifted right just enough to clear it. Starts are
 * set on the slices at once, so the returned list records moves already done.
 */
#include "ui/widget/track/logic/slice_placement.h"

#include <algorithm>

#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "ui/widget/track/logic/timeline_time.h"
#include "undo/slice_pts_change.h"

namespace cutloom {

SlicePlacement::SlicePlacement(EditProject& project, double pixelsPerSecond, TransitionRefit refit)
    : project_(project), pps_(pixelsPerSecond), refit_(std::move(refit)) {}

void SlicePlacement::moveTo(const std::shared_ptr<EditSlice>& slice, std::int64_t start,
                            Changes& changes) const {
    // The change must be built before setStart, while the slice still answers its old start. The
    // refit comes after it and sees the new one.
    changes.push_back(std::make_unique<SlicePtsChange>(project_, slice, slice->start(), start));
    slice->setStart(start);
    if (!refit_) return;
    for (std::unique_ptr<Change>& change : refit_(slice))
        changes.push_back(std::move(change));
}

// The slice is expected to stand at the given start already: when the target equals it, no move is
// made or recorded.
SlicePlacement::Changes SlicePlacement::place(const std::shared_ptr<EditSlice>& slice, std::int64_t start,
                                              const EditTrack& track) const {
    const std::int64_t window = px2time(kWindowPx, pps_);
    std::int64_t target = start;
    std::vector<std::shared_ptr<EditSlice>> pushed;
    std::shared_ptr<EditSlice> predecessor;
    for (const std::shared_ptr<EditSlice>& other : track.slices()) {
        if (other == slice || other->type() == EditSliceType::transition) continue;
        // Doubled so that an odd length's middle stays exact (a start at x.0 lies before x.5).
        const bool beforeMiddle = 2 * start < 2 * other->start() + other->duration();
        if (other->start() >= start) {
            pushed.push_back(other);
        } else if (other->start() >= start - window && beforeMiddle) {
            // The drop point lies in the first half of a slice that began just before it, so that
            // slice is pushed behind instead of being the predecessor.
            pushed.push_back(other);
            // Off the grid the start would move when the project is saved and read again.
            target = floorToGrid(start - window);
        } else if (!predecessor || other->start() > predecessor->start()) {
            predecessor = other;
        }
    }
    Changes changes;
    if (!predecessor && pushed.empty()) return changes;
    // The predecessor's end wins over the wish to step back, so the slice never lands on it.
    if (predecessor) target = std::max(target, predecessor->end());
    target = std::max<std::int64_t>(target, 0);
    if (target != start) moveTo(slice, target, changes);

    // The push below carries a running end from slice to slice and needs ascending starts.
    std::stable_sort(pushed.begin(), pushed.end(),
                     [](const auto& a, const auto& b) { return a->start() < b->start(); });
    std::int64_t end = target + slice->duration();
    for (const std::shared_ptr<EditSlice>& other : pushed) {
        // With the placed slice at 1000..2000, others at 1500..2000 and 1800..2100 go to
        // 2000..2500 and 2500..2800. A slice starting at or after the running end stays, so gaps
        // absorb the push.
        if (other->start() < end) moveTo(other, end, changes);
        end = other->end();
    }
    return changes;
}

}  // namespace cutloom
