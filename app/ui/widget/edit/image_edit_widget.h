#pragma once

#include <utility>

#include "ui/widget/edit/media_panel.h"

namespace cutloom {

// The panel of a picture or sticker slice.
class ImageEditWidget : public MediaPanel {
    Q_OBJECT

  public:
    ImageEditWidget(EditorContext& editor, Services services, QWidget* parent = nullptr)
        : MediaPanel(Kind::Image, editor, std::move(services), parent) {}
};

}  // namespace cutloom
