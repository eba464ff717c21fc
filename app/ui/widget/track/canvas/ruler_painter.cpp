/*
 * Draws the ruler from the ticks and cursor position that the layout computes, leaving the
 * painter's state as it was found. The cursor is painted after the ticks and labels, so it covers
 * those it stands on.
 */
#include "ui/widget/track/canvas/ruler_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include "ui/widget/track/canvas/ruler_layout.h"

namespace cutloom {

namespace {

const QColor kTicks(0x9B, 0x9B, 0x9B);
const QColor kCursor(0xF5, 0xA6, 0x23);
constexpr int kLabelPixels = 10;
constexpr double kLabelMaxWidth = 100;

void drawText(QPainter& painter, const RulerTick& tick) {
    const QFontMetricsF metrics(painter.font());
    // The cap also affects centring: a 120 px text on a tick at x = 200 gets a box from 150 to
    // 250, and what does not fit is clipped.
    const double width = std::min(kLabelMaxWidth, metrics.horizontalAdvance(tick.label));
    painter.drawText(
        QRectF(RulerLayout::labelLeft(tick, width), RulerLayout::kLabelTop, width, metrics.height()),
        Qt::AlignLeft | Qt::AlignTop, tick.label);
}

}  // namespace

void RulerPainter::paint(QPainter& painter, const RulerScale& scale, QSizeF size, std::int64_t cursor) {
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(kLabelPixels);
    painter.setFont(font);
    painter.setPen(kTicks);
    const double h = size.height();
    for (const RulerTick& tick : RulerLayout::ticks(scale, size.width())) {
        if (tick.labelled) drawText(painter, tick);
        painter.fillRect(QRectF(tick.x, h - tick.height, 1, tick.height), kTicks);
    }
    const double px = RulerLayout::cursorX(scale, cursor);
    const QPolygonF pentagon{QPointF(px, h), QPointF(px - 6, h - 7), QPointF(px - 6, h - 17),
                             QPointF(px + 6, h - 17), QPointF(px + 6, h - 7)};
    // Smoothing is switched on only now, for the slanted edges of the pentagon; the ticks above
    // are plain filled rectangles.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCursor);
    painter.drawPolygon(pentagon);
    painter.restore();
}

}  // namespace cutloom
