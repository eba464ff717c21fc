#pragma once

#include <memory>

#include "undo/change.h"

namespace cutloom {

class EditMaterialData;
class ResourceModel;

// Appends a material to the project's materials; undo removes that very material. Both notify the model.
class AddMaterialChange : public Change {
  public:
    AddMaterialChange(ResourceModel& model, std::shared_ptr<EditMaterialData> material);

    void execute() override;
    void undo() override;

    const std::shared_ptr<EditMaterialData>& material() const { return material_; }

  private:
    ResourceModel& model_;
    std::shared_ptr<EditMaterialData> material_;
};

}  // namespace cutloom
