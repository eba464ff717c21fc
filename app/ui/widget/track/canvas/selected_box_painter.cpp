/*
 * Paints the overlay in a fixed back-to-front order, with each optional part drawn only when the
 * overlay holds it. Frames come first with their trim handles on top; the handles are usually
 * copied from a small cache of ready-made pictures kept for the life of the program. When the
 * painter scales or rotates, the handles are drawn directly as circles instead.
 */
#include "ui/widget/track/canvas/selected_box_painter.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <cmath>
#include <unordered_map>
#include <utility>

#include "ui/widget/track/canvas/qt_colors.h"
#include "ui/widget/track/logic/timeline_overlay.h"
#include "ui/widget/track/logic/timeline_palette.h"

namespace cutloom {

namespace {

namespace palette = timeline_palette;

// Trim handles are drawn from pictures of one handle antialiased at each 64th of a pixel (the rasteriser's
// own precision): a rasterised circle per handle and paint cost more than the rest of the overlay. Only the
// blending differs from a circle drawn in place, by a few levels at most. GUI thread only.
class HandleSprites {
  public:
    // The picture of a handle centred at `centre` (device pixels), and where its top-left corner goes.
    const QImage& at(QPointF centre, QPoint& topLeft) {
        const double left = std::floor(centre.x());
        const double top = std::floor(centre.y());
        // The fraction of the position is rounded to 0..64 steps. 64 itself occurs, as 0.995 * 64
        // rounds up to it, which is why the key below uses a row length of 65.
        const auto stepX = static_cast<int>(std::lround((centre.x() - left) * kSteps));
        const auto stepY = static_cast<int>(std::lround((centre.y() - top) * kSteps));
        topLeft = QPoint(static_cast<int>(left) - kMargin, static_cast<int>(top) - kMargin);
        // A centre at (10.25, 20.5) gives steps 16 and 32, hence key 32 * 65 + 16 = 2096. Whole
        // pixels are left out of the key, so equal fractions share a picture anywhere on the
        // canvas.
        const int key = stepY * (kSteps + 1) + stepX;
        auto found = sprites_.find(key);
        if (found != sprites_.end()) return found->second;
        // Emptying the map ends the pictures handed out earlier, so a returned reference may be
        // used only until the next call.
        if (sprites_.size() >= kMostKept) sprites_.clear();
        // The centre lies between kMargin and kMargin + 1 from the top-left corner, so the two
        // extra pixels leave room on the far side for the largest fraction.
        QImage sprite(2 * kMargin + 2, 2 * kMargin + 2, QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        {
            // The painter lives in its own block because it must finish with the picture before
            // the picture is moved into the map.
            QPainter paint(&sprite);
            paint.setRenderHint(QPainter::Antialiasing);
            paint.setPen(QPen(toQColor(palette::kTrimHandleOutline), TimelineOverlay::kHandleStroke));
            paint.setBrush(toQColor(palette::kTrimHandleFill));
            paint.drawEllipse(QPointF(kMargin + static_cast<double>(stepX) / kSteps,
                                      kMargin + static_cast<double>(stepY) / kSteps),
                              TimelineOverlay::kHandleRadius, TimelineOverlay::kHandleRadius);
        }
        return sprites_.emplace(key, std::move(sprite)).first->second;
    }

  private:
    static constexpr int kSteps = 64;
    static constexpr std::size_t kMostKept = 256;
    static constexpr int kMargin =
        static_cast<int>(TimelineOverlay::kHandleRadius + TimelineOverlay::kHandleStroke) + 1;
    std::unordered_map<int, QImage> sprites_;
};

void paintHandle(QPainter& painter, QPointF centre) {
    // Pictures only where logical pixels are device pixels; elsewhere (a high-resolution screen, a scaled
    // painter) the circle itself.
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate) {
        // The caller sets the frame pen once for all its frames, so pen and brush are put back
        // here; otherwise the next frame would be drawn in the handle's colours.
        const QPen pen = painter.pen();
        const QBrush brush = painter.brush();
        painter.setPen(QPen(toQColor(palette::kTrimHandleOutline), TimelineOverlay::kHandleStroke));
        painter.setBrush(toQColor(palette::kTrimHandleFill));
        painter.drawEllipse(centre, TimelineOverlay::kHandleRadius, TimelineOverlay::kHandleRadius);
        painter.setPen(pen);
        painter.setBrush(brush);
        return;
    }
    static HandleSprites sprites;
    QPoint topLeft;
    const QImage& sprite = sprites.at(toDevice.map(centre), topLeft);
    const QTransform kept = painter.transform();
    // The sprite's corner is already in device pixels. With a translation of 100 still active, a
    // handle mapped to 110 would be shifted a second time, to 210.
    painter.setTransform(QTransform());
    painter.drawImage(topLeft, sprite);
    painter.setTransform(kept);
}

void paintFrames(QPainter& painter, const TimelineOverlay& overlay) {
    painter.setPen(QPen(toQColor(palette::kSelectionFrame), TimelineOverlay::kFrameStroke));
    painter.setBrush(Qt::NoBrush);
    for (const SelectionFrame& frame : overlay.frames) {
        painter.drawRect(toQRect(frame.frame));
        // Handles follow their own frame's outline so that they cover it at the sides.
        for (const CanvasPoint& centre : {frame.leftHandle, frame.rightHandle})
            paintHandle(painter, QPointF(centre.x, centre.y));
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
    // The remaining parts are upright bars and lines, drawn without smoothing so that their edges
    // are not blended.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (overlay.dropBox) painter.fillRect(toQRect(*overlay.dropBox), toQColor(palette::kDropBox));
    if (overlay.cursorX)
        painter.fillRect(QRectF(*overlay.cursorX, 0, TimelineOverlay::kCursorWidth, view.height),
                         toQColor(palette::kPlayCursor));
    if (overlay.guideX) {
        // Flat caps end each dash at its own top and bottom; Qt's default square cap would
        // lengthen it by half the pen width at both ends.
        painter.setPen(
            QPen(toQColor(palette::kSnapGuide), TimelineOverlay::kGuideStroke, Qt::SolidLine, Qt::FlatCap));
        for (const GuideDash& dash : overlay.guideDashes)
            painter.drawLine(QPointF(*overlay.guideX, dash.top), QPointF(*overlay.guideX, dash.bottom));
    }
    // Drawn last because the frames, boxes and lines above may have covered it.
    const FilledRect edge = TimelineOverlay::leftEdge(view);
    painter.fillRect(toQRect(edge.rect), toQColor(edge.color));
    painter.restore();
}

}  // namespace cutloom
