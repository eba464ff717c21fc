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

    // What execute() and undo() do, for a change of many slices (AddSlicesChange).
    static void put(EditProject& project, const std::shared_ptr<EditTrack>& track,
                    const std::shared_ptr<EditSlice>& slice);
    static void take(EditProject& project, EditTrack& track, EditSlice& slice);

  private:
    EditProject& project_;
    std::shared_ptr<EditTrack> track_;
    std::shared_ptr<EditSlice> slice_;
};

}  // namespace cutloom
