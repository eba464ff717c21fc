#pragma once

#include <vector>

#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/temp_select_model.h"

namespace cutloom {

class HighlightColors;
class TrackRows;

// The box of a transition dragged over the canvas and the slices under it.
class TransitionDrop {
  public:
    static constexpr double kBoxHeight = 17;
    static constexpr double kSelectedMargin = 7;  // selected slices are easier to hit, as for presses

    // The box's top-left corner for a drag whose dragged image has its top-left corner at p (canvas px):
    // 17 px below it.
    static CanvasPoint boxCorner(CanvasPoint dragImageCorner);
    // The box from its corner: two seconds wide, 17 px high.
    static CanvasRect box(CanvasPoint corner, double pps);

    // The slices of the video and image rows that the box touches, in row and list order, each with its
    // track and tint (kept from `current` for a slice that was already under the box). Rows are placed at
    // their tops minus offsetY.
    static std::vector<TempSelectModel> candidates(const TrackRows& rows, const CanvasRect& box, double pps,
                                                   double offsetX, double offsetY,
                                                   const std::vector<TempSelectModel>& current,
                                                   const HighlightColors& colors);
};

}  // namespace cutloom
