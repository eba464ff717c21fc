/*
 * Appends a track to the project and removes that same object on undo.
 */
#include "undo/add_track_change.h"

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"

namespace cutloom {

AddTrackChange::AddTrackChange(EditProject& project, std::shared_ptr<EditTrack> track)
    : project_(project), track_(std::move(track)) {}

void AddTrackChange::execute() {
    project_.appendTrack(track_);
    project_.setFolded(track_->type(), false);
}

void AddTrackChange::undo() {
    project_.removeTrackFromList(*track_);
    // The shared pointer keeps the track alive after its removal, so its type can still be read
    // here.
    project_.setFolded(track_->type(), false);
}

}  // namespace cutloom
