#pragma once

#include "ui/widget/edit/media_panel.h"
#include "ui/widget/home_regions.h"

class QWidget;

namespace cutloom {

class EditorContext;

// The property panel the main window's left pane shows for a kind of slice: the video and image panels (their
// crop tab made by the services), the subtitle, audio and transition panels; null for the resource pane.
QWidget* makeEditPanel(EditorContext& editor, LeftPane pane, const MediaPanel::Services& services,
                       QWidget* parent);

}  // namespace cutloom
