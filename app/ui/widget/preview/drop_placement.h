#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drawable/edit_types.h"
#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// Where a resource dropped on the preview goes on the timeline. UI thread, on the project's own thread.
namespace preview {

// The first unfolded track of the kind on which no slice meets [start, start + duration] (spans that only
// touch meet); else the last unfolded track of the kind; null when the kind has none.
std::shared_ptr<EditTrack> getTargetTrack(const EditProject& project, EditTrackType kind, std::int64_t start,
                                          std::int64_t duration);

// Makes room on the track for the slice already starting at start: the slice moves right to the end of the
// slice before it when it would cover it, and every later slice is pushed right as far as needed, in order.
// Each move is applied at once and returned as a change (with the transition re-fits of the moved slice).
std::vector<std::unique_ptr<Change>> placeEditSliceAtTrack(EditProject& project,
                                                           const std::shared_ptr<EditSlice>& slice,
                                                           std::int64_t start, const EditTrack& track);

}  // namespace preview
}  // namespace cutloom
