/*
 * Picks a track for a new slice and then clears overlaps around it. getTargetTrack() only reads
 * the project, while placeEditSliceAtTrack() edits it: each move goes through moveSlice(), which
 * adds the change and the transition re-fits to one list in the order they were made.
 */
#include "ui/widget/preview/drop_placement.h"

#include <algorithm>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "undo/slice_pts_change.h"

namespace cutloom::preview {
namespace {

void append(std::vector<std::unique_ptr<Change>>& to, std::vector<std::unique_ptr<Change>> more) {
    for (std::unique_ptr<Change>& change : more)
        to.push_back(std::move(change));
}

// Moves the slice at once and records the move with the re-fit of its transitions.
void moveSlice(EditProject& project, const std::shared_ptr<EditSlice>& slice, std::int64_t to,
               std::vector<std::unique_ptr<Change>>& changes) {
    // Recorded before setStart(), while slice->start() is still the old position.
    changes.push_back(std::make_unique<SlicePtsChange>(project, slice, slice->start(), to));
    slice->setStart(to);
    append(changes, project.updateTransitionSlicePts(slice));
}

}  // namespace

std::shared_ptr<EditTrack> getTargetTrack(const EditProject& project, EditTrackType kind, std::int64_t start,
                                          std::int64_t duration) {
    std::shared_ptr<EditTrack> lastUnfolded;
    for (const std::shared_ptr<EditTrack>& track : project.tracks()) {
        if (track->type() != kind || track->folded()) continue;
        lastUnfolded = track;
        const bool occupied = std::any_of(
            track->slices().begin(), track->slices().end(), [&](const std::shared_ptr<EditSlice>& s) {
                // Both ends count: a slice from 100 to 200 occupies the track for a start of 200.
                return std::max(start, s->start()) <= std::min(start + duration, s->end());
            });
        if (!occupied) return track;
    }
    // Null when the kind has no unfolded track, even if it has folded ones.
    return lastUnfolded;
}

std::vector<std::unique_ptr<Change>> placeEditSliceAtTrack(EditProject& project,
                                                           const std::shared_ptr<EditSlice>& slice,
                                                           std::int64_t start, const EditTrack& track) {
    std::vector<std::unique_ptr<Change>> changes;
    std::shared_ptr<EditSlice> previous;
    std::vector<std::shared_ptr<EditSlice>> later;
    for (const std::shared_ptr<EditSlice>& other : track.slices()) {
        // Transitions are not pushed as neighbours; moveSlice() re-fits them with their slice.
        // This loop only collects, so nothing moves while the track's slices are being walked.
        if (other == slice || other->type() == EditSliceType::transition) continue;
        if (other->start() >= slice->start())
            later.push_back(other);
        else if (!previous || other->start() > previous->start())
            previous = other;
    }
    if (!previous && later.empty()) return changes;

    const std::int64_t begin = previous ? std::max(start, previous->end()) : start;
    if (begin != start) moveSlice(project, slice, begin, changes);

    std::stable_sort(later.begin(), later.end(),
                     [](const auto& a, const auto& b) { return a->start() < b->start(); });
    // Read after the possible move above. If the slice ends at 200, a next one at 150 to 250 goes
    // to 200 to 300, and one at 280 then goes to 300. A gap wide enough stops the push.
    std::int64_t end = slice->end();
    for (const std::shared_ptr<EditSlice>& next : later) {
        if (next->start() < end) moveSlice(project, next, end, changes);
        end = next->end();
    }
    return changes;
}

}  // namespace cutloom::preview
