#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// Many slices taken off their tracks in one change: exactly what as many RemoveSliceChange objects in list
// order would do (undo puts them back last first, each at its position), for emptying a large project.
class RemoveSlicesChange : public Change {
  public:
    using Placement = std::pair<std::shared_ptr<EditTrack>, std::shared_ptr<EditSlice>>;

    RemoveSlicesChange(EditProject& project, std::vector<Placement> placements);

    void execute() override;
    void undo() override;

    const std::vector<Placement>& placements() const { return placements_; }

  private:
    EditProject& project_;
    std::vector<Placement> placements_;
    std::vector<std::size_t> positions_;  // on its track, as each was taken
};

}  // namespace cutloom
