#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditProject;
class EditTransitionSlice;

// Puts a transition into the project's list (its item into the scene) and shows it at the cursor; undo
// unselects it and takes it out. Both directions refresh its two slices, which stop or resume drawing
// themselves.
class AddTransitionChange : public Change {
  public:
    AddTransitionChange(EditProject& project, std::shared_ptr<EditTransitionSlice> transition);

    void execute() override;
    void undo() override;

    const std::shared_ptr<EditTransitionSlice>& transition() const { return transition_; }

  private:
    EditProject& project_;
    std::shared_ptr<EditTransitionSlice> transition_;
};

}  // namespace cutloom
