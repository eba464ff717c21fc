#pragma once

class QPainter;

namespace cutloom {

struct TimelineOverlay;
struct TimelineView;

// The top layer of the canvas, above every slice: the frames and trim handles of the selected slices, the
// rubber band, the transition drop box, the play cursor, the snap guide's dashes and, last, the left edge
// line again. Paints into the canvas's own coordinates; the caller clips to the canvas.
class SelectedBoxPainter {
  public:
    static void paint(QPainter& painter, const TimelineOverlay& overlay, const TimelineView& view);
};

}  // namespace cutloom
