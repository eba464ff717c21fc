#include "ui/view_model/resource_model.h"

#include <algorithm>

#include "ui/view_model/edit_material_data.h"

namespace cutloom {

int ResourceModel::indexOf(const EditMaterialData& material) const {
    const auto found = std::find_if(materials_.begin(), materials_.end(),
                                    [&material](const auto& held) { return held.get() == &material; });
    return found == materials_.end() ? -1 : static_cast<int>(found - materials_.begin());
}

void ResourceModel::appendMaterial(const std::shared_ptr<EditMaterialData>& material) {
    materials_.push_back(material);
    emit changed();
}

void ResourceModel::insertMaterial(std::size_t index, const std::shared_ptr<EditMaterialData>& material) {
    materials_.insert(materials_.begin() + static_cast<std::ptrdiff_t>(std::min(index, materials_.size())),
                      material);
    emit changed();
}

int ResourceModel::removeMaterial(const EditMaterialData& material) {
    const int index = indexOf(material);
    if (index < 0) return -1;
    materials_.erase(materials_.begin() + index);
    emit changed();
    return index;
}

}  // namespace cutloom
