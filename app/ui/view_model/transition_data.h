#pragma once

#include <QString>

#include "ui/view_model/draggable_edit_resource.h"

namespace cutloom {

// A transition type of the transition page: its localized label, its program and its picture in the asset
// bundle ("assets/images/transition/<shader>.png").
class TransitionData : public DraggableEditResource {
  public:
    TransitionData(const QString& label, const QString& shader)
        : label_(label),
          shader_(shader),
          thumbnailPath_(QStringLiteral("assets/images/transition/") + shader + QStringLiteral(".png")) {}

    const QString& label() const { return label_; }
    const QString& shader() const { return shader_; }
    const QString& thumbnailPath() const { return thumbnailPath_; }

  private:
    QString label_;
    QString shader_;
    QString thumbnailPath_;
};

}  // namespace cutloom
