/*
 * Runs the single-slice take and put over a list, where positions_[i] belongs to placements_[i].
 */
#include "undo/remove_slices_change.h"

#include "drawable/edit_track.h"
#include "undo/remove_slice_change.h"

namespace cutloom {

RemoveSlicesChange::RemoveSlicesChange(EditProject& project, std::vector<Placement> placements)
    : project_(project), placements_(std::move(placements)) {}

void RemoveSlicesChange::execute() {
    positions_.clear();
    positions_.reserve(placements_.size());
    for (const auto& [track, slice] : placements_)
        positions_.push_back(RemoveSliceChange::take(*track, *slice));
}

void RemoveSlicesChange::undo() {
    // Each position was taken after the earlier removals: neighbours A and B both give 0, so B
    // must return before A.
    for (std::size_t i = placements_.size(); i-- > 0;)
        RemoveSliceChange::put(project_, placements_[i].first, placements_[i].second, positions_.at(i));
}

}  // namespace cutloom
