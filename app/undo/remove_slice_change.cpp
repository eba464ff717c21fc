#include "undo/remove_slice_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "undo/slice_refresh.h"

namespace cutloom {

RemoveSliceChange::RemoveSliceChange(EditProject& project, std::shared_ptr<EditTrack> track,
                                     std::shared_ptr<EditSlice> slice)
    : project_(project), track_(std::move(track)), slice_(std::move(slice)) {}

void RemoveSliceChange::take(EditTrack& track, EditSlice& slice) {
    slice.setSelected(false);
    track.removeSlice(slice);
    hideSlice(slice);
    slice.closeDecoderAsync();
}

void RemoveSliceChange::put(const EditProject& project, const std::shared_ptr<EditTrack>& track,
                            const std::shared_ptr<EditSlice>& slice) {
    track->addEditSlice(slice);
    refreshSlice(slice, project.previewPts());
}

void RemoveSliceChange::execute() {
    take(*track_, *slice_);
}

void RemoveSliceChange::undo() {
    put(project_, track_, slice_);
}

}  // namespace cutloom
