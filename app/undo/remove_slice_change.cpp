#include "undo/remove_slice_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "undo/slice_refresh.h"

namespace cutloom {

RemoveSliceChange::RemoveSliceChange(EditProject& project, std::shared_ptr<EditTrack> track,
                                     std::shared_ptr<EditSlice> slice)
    : project_(project), track_(std::move(track)), slice_(std::move(slice)) {}

void RemoveSliceChange::execute() {
    slice_->setSelected(false);
    track_->removeSlice(*slice_);
    hideSlice(*slice_);
    slice_->closeDecoderAsync();
}

void RemoveSliceChange::undo() {
    track_->addEditSlice(slice_);
    refreshSlice(slice_, project_.previewPts());
}

}  // namespace cutloom
