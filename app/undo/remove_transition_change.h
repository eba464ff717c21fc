#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditTransitionSlice;

// Takes a transition out of the project's list (unselected, its item out of the scene and hidden); undo puts
// it back where it was in the list, linked to its slices again, and shows it at the cursor.
class RemoveTransitionChange : public Change {
  public:
    RemoveTransitionChange(EditProject& project, std::shared_ptr<EditTransitionSlice> transition);

    void execute() override;
    void undo() override;

    const std::shared_ptr<EditTransitionSlice>& transition() const { return transition_; }

  private:
    EditProject& project_;
    std::shared_ptr<EditTransitionSlice> transition_;
    int position_ = -1;  // in the project's list before the removal
};

}  // namespace cutloom
