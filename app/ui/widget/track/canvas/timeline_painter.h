#pragma once

class QPainter;

namespace cutloom {

class EditProject;
struct TimelineView;

// The bottom layer of the canvas: a line along the top and below every visible row, and the left edge line.
// Paints into the canvas's own coordinates; the caller clips to the canvas.
class TimelinePainter {
  public:
    static void paint(QPainter& painter, const EditProject& project, const TimelineView& view);
};

}  // namespace cutloom
