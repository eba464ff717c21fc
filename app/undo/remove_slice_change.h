#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// Takes a slice off its track: unselected, out of the scene, hidden, host decoders released. Undo puts it
// back on the track and shows it at the cursor.
class RemoveSliceChange : public Change {
  public:
    RemoveSliceChange(EditProject& project, std::shared_ptr<EditTrack> track,
                      std::shared_ptr<EditSlice> slice);

    void execute() override;
    void undo() override;

    const std::shared_ptr<EditTrack>& track() const { return track_; }
    const std::shared_ptr<EditSlice>& slice() const { return slice_; }

    // What execute() and undo() do, for a change of many slices (RemoveSlicesChange).
    static void take(EditTrack& track, EditSlice& slice);
    static void put(const EditProject& project, const std::shared_ptr<EditTrack>& track,
                    const std::shared_ptr<EditSlice>& slice);

  private:
    EditProject& project_;
    std::shared_ptr<EditTrack> track_;
    std::shared_ptr<EditSlice> slice_;
};

}  // namespace cutloom
