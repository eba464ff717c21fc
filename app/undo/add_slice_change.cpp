/*
 * Puts a slice on a track or takes it off, then brings the preview and the project's duration into
 * line. The static put and take hold all the steps, so a single change and a batch run the same
 * ones. The change shares ownership of track and slice, so both outlive an undo and can be put
 * back.
 */
#include "undo/add_slice_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "undo/slice_refresh.h"

namespace cutloom {

AddSliceChange::AddSliceChange(EditProject& project, std::shared_ptr<EditTrack> track,
                               std::shared_ptr<EditSlice> slice)
    : project_(project), track_(std::move(track)), slice_(std::move(slice)) {}

namespace {

void refreshTransitionPair(const EditProject& project, const EditSlice& slice) {
    // This type check is what makes the static_cast below valid.
    if (slice.type() != EditSliceType::transition) return;
    refreshTransitionSlices(static_cast<const EditTransitionSlice&>(slice), project.previewPts());
}

}  // namespace

void AddSliceChange::put(EditProject& project, const std::shared_ptr<EditTrack>& track,
                         const std::shared_ptr<EditSlice>& slice) {
    track->addEditSlice(slice);
    refreshSlice(slice, project.previewPts());
    refreshTransitionPair(project, *slice);
    project.updateDuration();
}

void AddSliceChange::take(EditProject& project, EditTrack& track, EditSlice& slice) {
    slice.setSelected(false);
    track.removeSlice(slice);
    hideSlice(slice);
    slice.closeDecoderAsync();
    // Comes after the removal, so the transition's two slices are refreshed once it has left the
    // track.
    refreshTransitionPair(project, slice);
    project.updateDuration();
}

void AddSliceChange::execute() {
    put(project_, track_, slice_);
}

void AddSliceChange::undo() {
    take(project_, *track_, *slice_);
}

}  // namespace cutloom
