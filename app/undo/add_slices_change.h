#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditSlice;
class EditTrack;

// Many slices put on their tracks in one change: exactly what as many AddSliceChange objects in list order
// would do (undo takes them off last first), for the project reader's thousands of slices.
class AddSlicesChange : public Change {
  public:
    using Placement = std::pair<std::shared_ptr<EditTrack>, std::shared_ptr<EditSlice>>;

    AddSlicesChange(EditProject& project, std::vector<Placement> placements);

    void execute() override;
    void undo() override;

    const std::vector<Placement>& placements() const { return placements_; }

  private:
    EditProject& project_;
    std::vector<Placement> placements_;
};

}  // namespace cutloom
