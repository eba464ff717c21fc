/*
 * Moves one slice off its track and back through two static helpers that hold no state; the object
 * itself carries the position from execute to undo.
 */
#include "undo/remove_slice_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "undo/slice_refresh.h"

namespace cutloom {

RemoveSliceChange::RemoveSliceChange(EditProject& project, std::shared_ptr<EditTrack> track,
                                     std::shared_ptr<EditSlice> slice)
    : project_(project), track_(std::move(track)), slice_(std::move(slice)) {}

std::size_t RemoveSliceChange::take(EditTrack& track, EditSlice& slice) {
    slice.setSelected(false);
    const std::size_t position = track.removeSlice(slice);
    hideSlice(slice);
    slice.closeDecoderAsync();
    return position;
}

void RemoveSliceChange::put(const EditProject& project, const std::shared_ptr<EditTrack>& track,
                            const std::shared_ptr<EditSlice>& slice, std::size_t position) {
    // Back on the track before the refresh, which may end later: refreshSlice keeps the slice
    // alive until its frame read is over and shows it then.
    track->addEditSlice(slice, position);
    refreshSlice(slice, project.previewPts());
}

void RemoveSliceChange::execute() {
    position_ = take(*track_, *slice_);
}

void RemoveSliceChange::undo() {
    put(project_, track_, slice_, position_);
}

}  // namespace cutloom
