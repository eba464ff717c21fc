#pragma once

#include <utility>

#include "ui/widget/edit/media_panel.h"

namespace cutloom {

// The panel of a video slice.
class VideoEditWidget : public MediaPanel {
    Q_OBJECT

  public:
    VideoEditWidget(EditorContext& editor, Services services, QWidget* parent = nullptr)
        : MediaPanel(Kind::Video, editor, std::move(services), parent) {}
};

}  // namespace cutloom
