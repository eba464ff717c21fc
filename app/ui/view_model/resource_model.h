#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <QObject>

namespace cutloom {

class EditMaterialData;

// The project's materials in import order (written to and read from project files). Materials are added and
// removed only through the material changes, so imports and deletions can be undone; every addition and
// removal notifies. UI thread only.
class ResourceModel : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    const std::vector<std::shared_ptr<EditMaterialData>>& materials() const { return materials_; }
    // The material's position in the list (identity), or -1.
    int indexOf(const EditMaterialData& material) const;

    // Upkeep for the material changes.
    void appendMaterial(const std::shared_ptr<EditMaterialData>& material);
    // The position is clamped to the list.
    void insertMaterial(std::size_t index, const std::shared_ptr<EditMaterialData>& material);
    // The material's former position, or -1 when it was not in the list (nothing is notified then).
    int removeMaterial(const EditMaterialData& material);

  signals:
    void changed();

  private:
    std::vector<std::shared_ptr<EditMaterialData>> materials_;
};

}  // namespace cutloom
