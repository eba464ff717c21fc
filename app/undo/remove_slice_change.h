#pragma once

#include <cstddef>
#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// Takes a slice off its track: unselected, out of the scene, hidden, host decoders released. Undo puts it
// back on the track at the position it had there and shows it at the cursor.
class RemoveSliceChange : public Change {
  public:
    RemoveSliceChange(EditProject& project, std::shared_ptr<EditTrack> track,
                      std::shared_ptr<EditSlice> slice);

    void execute() override;
    void undo() override;

    const std::shared_ptr<EditTrack>& track() const { return track_; }
    const std::shared_ptr<EditSlice>& slice() const { return slice_; }

    // What execute() and undo() do, for a change of many slices (RemoveSlicesChange): take answers the
    // position on the track that put gives back.
    static std::size_t take(EditTrack& track, EditSlice& slice);
    static void put(const EditProject& project, const std::shared_ptr<EditTrack>& track,
                    const std::shared_ptr<EditSlice>& slice, std::size_t position);

  private:
    EditProject& project_;
    std::shared_ptr<EditTrack> track_;
    std::shared_ptr<EditSlice> slice_;
    std::size_t position_ = 0;
};

}  // namespace cutloom
