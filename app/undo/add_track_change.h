#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditTrack;

// Adds a track at the end of its type's list. Both directions unfold the type, so the new (or remaining)
// extra tracks show.
class AddTrackChange : public Change {
  public:
    AddTrackChange(EditProject& project, std::shared_ptr<EditTrack> track);

    void execute() override;
    void undo() override;

    const std::shared_ptr<EditTrack>& track() const { return track_; }

  private:
    EditProject& project_;
    std::shared_ptr<EditTrack> track_;
};

}  // namespace cutloom
