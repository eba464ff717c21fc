/*
 * Carries one index from removal to reinsertion: execute stores what the model returns, and undo
 * hands it back with the shared material object, which this change keeps alive meanwhile.
 */
#include "undo/remove_material_change.h"

#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"

namespace cutloom {

RemoveMaterialChange::RemoveMaterialChange(ResourceModel& model, std::shared_ptr<EditMaterialData> material)
    : model_(model), material_(std::move(material)), index_(model_.indexOf(*material_)) {}

void RemoveMaterialChange::execute() {
    index_ = model_.removeMaterial(*material_);
}

void RemoveMaterialChange::undo() {
    if (index_ >= 0) model_.insertMaterial(static_cast<std::size_t>(index_), material_);
}

}  // namespace cutloom
