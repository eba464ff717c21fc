#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditMaterialData;
class ResourceModel;

// Removes a material from the project's materials; undo puts it back at its former position. Both notify the
// model when something changed.
class RemoveMaterialChange : public Change {
  public:
    // Records the material's position (-1 when it is not in the list).
    RemoveMaterialChange(ResourceModel& model, std::shared_ptr<EditMaterialData> material);

    void execute() override;
    void undo() override;

    // Taken again at every execute, so that removals undone in reverse order restore the list exactly; -1
    // when the material was not there, and undo then does nothing.
    int index() const { return index_; }
    const std::shared_ptr<EditMaterialData>& material() const { return material_; }

  private:
    ResourceModel& model_;
    std::shared_ptr<EditMaterialData> material_;
    int index_;
};

}  // namespace cutloom
