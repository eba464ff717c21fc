/*
 * Runs AddSliceChange's put for each placement in list order, and its take on undo.
 */
#include "undo/add_slices_change.h"

#include "drawable/edit_track.h"
#include "undo/add_slice_change.h"

namespace cutloom {

AddSlicesChange::AddSlicesChange(EditProject& project, std::vector<Placement> placements)
    : project_(project), placements_(std::move(placements)) {}

void AddSlicesChange::execute() {
    for (const auto& [track, slice] : placements_)
        AddSliceChange::put(project_, track, slice);
}

void AddSlicesChange::undo() {
    // Going backwards lets each take meet the tracks as its own put left them: slices put as A, B,
    // C come off as C, B, A.
    for (auto placement = placements_.rbegin(); placement != placements_.rend(); ++placement)
        AddSliceChange::take(project_, *placement->first, *placement->second);
}

}  // namespace cutloom
