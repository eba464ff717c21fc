#include "ui/widget/track/canvas/selected_box_painter.h"

#include <QPainter>
#include <QPen>

#include "ui/widget/track/canvas/qt_colors.h"
#include "ui/widget/track/logic/timeline_overlay.h"
#include "ui/widget/track/logic/timeline_palette.h"

namespace cutloom {

namespace {

namespace palette = timeline_palette;

void paintFrames(QPainter& painter, const TimelineOverlay& overlay) {
    const QPen framePen(toQColor(palette::kSelectionFrame), TimelineOverlay::kFrameStroke);
    const QPen handlePen(toQColor(palette::kTrimHandleOutline), TimelineOverlay::kHandleStroke);
    const QBrush handleFill(toQColor(palette::kTrimHandleFill));
    const double r = TimelineOverlay::kHandleRadius;
    for (const SelectionFrame& frame : overlay.frames) {
        painter.setPen(framePen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toQRect(frame.frame));
        painter.setPen(handlePen);
        painter.setBrush(handleFill);
        for (const CanvasPoint& centre : {frame.leftHandle, frame.rightHandle})
            painter.drawEllipse(QPointF(centre.x, centre.y), r, r);
    }
}

}  // namespace

void SelectedBoxPainter::paint(QPainter& painter, const TimelineOverlay& overlay, const TimelineView& view) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintFrames(painter, overlay);
    if (overlay.rubberBand) {
        painter.setPen(QPen(toQColor(palette::kRubberBandOutline), TimelineOverlay::kRubberBandStroke));
        painter.setBrush(toQColor(palette::kRubberBandFill));
        painter.drawRect(toQRect(*overlay.rubberBand));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (overlay.dropBox) painter.fillRect(toQRect(*overlay.dropBox), toQColor(palette::kDropBox));
    if (overlay.cursorX)
        painter.fillRect(QRectF(*overlay.cursorX, 0, TimelineOverlay::kCursorWidth, view.height),
                         toQColor(palette::kPlayCursor));
    if (overlay.guideX) {
        painter.setPen(
            QPen(toQColor(palette::kSnapGuide), TimelineOverlay::kGuideStroke, Qt::SolidLine, Qt::FlatCap));
        for (const GuideDash& dash : overlay.guideDashes)
            painter.drawLine(QPointF(*overlay.guideX, dash.top), QPointF(*overlay.guideX, dash.bottom));
    }
    const FilledRect edge = TimelineOverlay::leftEdge(view);
    painter.fillRect(toQRect(edge.rect), toQColor(edge.color));
    painter.restore();
}

}  // namespace cutloom
