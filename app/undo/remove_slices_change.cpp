#include "undo/remove_slices_change.h"

#include "drawable/edit_track.h"
#include "undo/remove_slice_change.h"

namespace cutloom {

RemoveSlicesChange::RemoveSlicesChange(EditProject& project, std::vector<Placement> placements)
    : project_(project), placements_(std::move(placements)) {}

void RemoveSlicesChange::execute() {
    for (const auto& [track, slice] : placements_)
        RemoveSliceChange::take(*track, *slice);
}

void RemoveSlicesChange::undo() {
    for (auto placement = placements_.rbegin(); placement != placements_.rend(); ++placement)
        RemoveSliceChange::put(project_, placement->first, placement->second);
}

}  // namespace cutloom
