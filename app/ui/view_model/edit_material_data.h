#pragma once

#include <QString>

#include "drawable/edit_types.h"
#include "ui/view_model/draggable_edit_resource.h"

namespace cutloom {

// A file the user imported into the project's material page: its type and path (for a subtitle template, its
// name). The kinds that carry a decoded picture or the host's media information derive from it.
class EditMaterialData : public DraggableEditResource {
  public:
    EditMaterialData(EditMaterialType type, const QString& path) : type_(type), path_(path) {}

    EditMaterialType type() const { return type_; }
    const QString& path() const { return path_; }

  private:
    EditMaterialType type_;
    QString path_;
};

}  // namespace cutloom
