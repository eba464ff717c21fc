#pragma once

#include <optional>
#include <vector>

#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/rgba.h"
#include "ui/widget/track/logic/timeline_view.h"

namespace cutloom {

class EditProject;
struct TempEditModel;

// A filled rectangle of the canvas background.
struct FilledRect {
    CanvasRect rect;
    Rgba color;
};

// The frame of a selected slice with its two trim handles (circles at the slice's left and right edges).
struct SelectionFrame {
    CanvasRect frame;
    CanvasPoint leftHandle;
    CanvasPoint rightHandle;
};

// A vertical dash of the snap guide, from y top to y bottom.
struct GuideDash {
    double top = 0;
    double bottom = 0;
};

// What the canvas draws below and above the slice views, as geometry; the painters only stroke and fill it
// with the constants below. Everything is in canvas pixels.
struct TimelineOverlay {
    static constexpr double kFrameStroke = 1.6;
    static constexpr double kHandleRadius = 7;  // equals the trim zone of a press
    static constexpr double kHandleStroke = 1;
    static constexpr double kRubberBandStroke = 0.5;
    static constexpr double kCursorWidth = 1;
    static constexpr double kGuideStroke = 1.5;

    std::vector<SelectionFrame>
        frames;  // selected slices (stroke kSelectionFrame; handles filled and outlined)
    std::optional<CanvasRect> rubberBand;  // while selecting
    std::optional<CanvasRect> dropBox;     // while a transition is dragged over the canvas
    std::optional<double> cursorX;         // the play cursor's line, when the cursor is after 0
    std::optional<double> guideX;          // the snap guide while the moved slice is aligned
    std::vector<GuideDash> guideDashes;

    // The background: a line along the top and one at the bottom of every row (kRowLine), then the left edge
    // line (kLeftEdge), which the overlay draws once more above everything.
    static std::vector<FilledRect> background(const EditProject& project, const TimelineView& view);
    static FilledRect leftEdge(const TimelineView& view);
    static TimelineOverlay build(const EditProject& project, const TempEditModel& temp,
                                 const TimelineView& view);
};

}  // namespace cutloom
