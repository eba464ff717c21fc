#pragma once

#include "ui/widget/track/logic/canvas_geometry.h"

namespace cutloom {

// Which end of its slice a transition mark sits at: centre-right for the transition at the slice's end,
// centre-left for the one at its start.
enum class MarkAlignment { centerLeft, centerRight };

// A red mark where a transition overlaps its slice, in slice-local pixels.
struct TransitionRect {
    CanvasRect rect;
    MarkAlignment alignment = MarkAlignment::centerRight;
    bool isSingle = false;  // the transition has no slice on its other side
};

}  // namespace cutloom
