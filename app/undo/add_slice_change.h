#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// Puts a slice on a track and shows it at the cursor; undo unselects it, takes it off, hides it and releases
// its host decoders. A transition's two slices are refreshed in both directions. Both keep the duration.
class AddSliceChange : public Change {
  public:
    AddSliceChange(EditProject& project, std::shared_ptr<EditTrack> track, std::shared_ptr<EditSlice> slice);

    void execute() override;
    void undo() override;

    const std::shared_ptr<EditTrack>& track() const { return track_; }
    const std::shared_ptr<EditSlice>& slice() const { return slice_; }

  private:
    void refreshTransitionPair() const;

    EditProject& project_;
    std::shared_ptr<EditTrack> track_;
    std::shared_ptr<EditSlice> slice_;
};

}  // namespace cutloom
