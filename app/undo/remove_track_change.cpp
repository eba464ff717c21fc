/*
 * Detaches a whole track while the track object keeps its slices, so undo can walk the same slices
 * to restore their scene items and frames.
 */
#include "undo/remove_track_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "nimbic/gs_scene.h"
#include "undo/slice_refresh.h"

namespace cutloom {

RemoveTrackChange::RemoveTrackChange(EditProject& project, std::shared_ptr<EditTrack> track)
    : project_(project), track_(std::move(track)), index_(project_.trackIndex(*track_)) {}

void RemoveTrackChange::execute() {
    index_ = project_.removeTrackFromList(*track_);
    const nimbic::GsScene& scene = project_.gsScene();
    for (const std::shared_ptr<EditSlice>& slice : track_->slices()) {
        // A slice without an item has nothing in the scene, but its decoder is closed all the
        // same.
        if (const nimbic::GsItem* item = slice->gsItem()) scene.removeItem(*item);
        hideSlice(*slice);
        slice->closeDecoderAsync();
    }
    project_.setFolded(track_->type(), false);
}

void RemoveTrackChange::undo() {
    if (index_ >= 0) project_.insertTrack(static_cast<std::size_t>(index_), track_);
    const nimbic::GsScene& scene = project_.gsScene();
    for (const std::shared_ptr<EditSlice>& slice : track_->slices())
        if (const nimbic::GsItem* item = slice->gsItem()) scene.addItem(*item);
    // One sort after the loop covers all items added above.
    scene.sortItem();
    // Read once, so that all slices are refreshed for the same time.
    const std::int64_t cursor = project_.previewPts();
    for (const std::shared_ptr<EditSlice>& slice : track_->slices())
        refreshSlice(slice, cursor);
    project_.setFolded(track_->type(), false);
}

}  // namespace cutloom
