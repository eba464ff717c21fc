#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditTrack;

// Removes a track with its slices: the track leaves its list, its slices' items leave the scene and are
// hidden, and the slices release their host decoders. Undo puts the track back at its former position, its
// items back into the scene (whether or not their media exist) in z order, and refreshes its slices at the
// cursor. Both directions unfold the type. The transitions touching the track's slices are removed by their
// own changes in the same step (EditProject::removeTrack).
class RemoveTrackChange : public Change {
  public:
    // Records the track's position in its list (-1 when it is in none).
    RemoveTrackChange(EditProject& project, std::shared_ptr<EditTrack> track);

    void execute() override;
    void undo() override;

    // The position the track is put back at: taken again at every execute, so that several removals of one
    // list undone in reverse order restore the list exactly. -1 when the track was in no list; undo then only
    // puts the items back.
    int index() const { return index_; }
    const std::shared_ptr<EditTrack>& track() const { return track_; }

  private:
    EditProject& project_;
    std::shared_ptr<EditTrack> track_;
    int index_;
};

}  // namespace cutloom
