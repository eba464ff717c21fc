#pragma once

#include "ui/widget/edit/media_panel.h"
#include "ui/widget/home_regions.h"

class QWidget;

namespace cutloom {

class EditorContext;

// The property panel the main window's left pane shows for a kind of slice: the video and image panels and
// the subtitle panel; null for the kinds whose panels live elsewhere (audio, transition), which then keep
// the layout's placeholder.
QWidget* makeEditPanel(EditorContext& editor, LeftPane pane, const MediaPanel::Services& services,
                       QWidget* parent);

}  // namespace cutloom
