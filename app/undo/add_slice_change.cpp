#include "undo/add_slice_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "undo/slice_refresh.h"

namespace cutloom {

AddSliceChange::AddSliceChange(EditProject& project, std::shared_ptr<EditTrack> track,
                               std::shared_ptr<EditSlice> slice)
    : project_(project), track_(std::move(track)), slice_(std::move(slice)) {}

void AddSliceChange::refreshTransitionPair() const {
    if (slice_->type() != EditSliceType::transition) return;
    refreshTransitionSlices(static_cast<const EditTransitionSlice&>(*slice_), project_.previewPts());
}

void AddSliceChange::execute() {
    track_->addEditSlice(slice_);
    refreshSlice(slice_, project_.previewPts());
    refreshTransitionPair();
    project_.updateDuration();
}

void AddSliceChange::undo() {
    slice_->setSelected(false);
    track_->removeSlice(*slice_);
    hideSlice(*slice_);
    slice_->closeDecoderAsync();
    refreshTransitionPair();
    project_.updateDuration();
}

}  // namespace cutloom
