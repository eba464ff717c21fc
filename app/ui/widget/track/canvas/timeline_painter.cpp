/*
 * Fills the background rectangles that TimelineOverlay computes for the given project and view, in
 * list order, so a later one covers an earlier one.
 */
#include "ui/widget/track/canvas/timeline_painter.h"

#include <QPainter>

#include "ui/widget/track/canvas/qt_colors.h"
#include "ui/widget/track/logic/timeline_overlay.h"

namespace cutloom {

void TimelinePainter::paint(QPainter& painter, const EditProject& project, const TimelineView& view) {
    for (const FilledRect& line : TimelineOverlay::background(project, view))
        painter.fillRect(toQRect(line.rect), toQColor(line.color));
}

}  // namespace cutloom
