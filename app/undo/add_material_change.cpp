/*
 * Appends one shared material to the model and removes the same object on undo; the held pointer
 * keeps it alive in between, so redo adds that object again.
 */
#include "undo/add_material_change.h"

#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"

namespace cutloom {

AddMaterialChange::AddMaterialChange(ResourceModel& model, std::shared_ptr<EditMaterialData> material)
    : model_(model), material_(std::move(material)) {}

void AddMaterialChange::execute() {
    model_.appendMaterial(material_);
}

void AddMaterialChange::undo() {
    model_.removeMaterial(*material_);
}

}  // namespace cutloom
