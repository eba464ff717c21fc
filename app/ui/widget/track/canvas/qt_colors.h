#pragma once

#include <QColor>
#include <QRectF>

#include "ui/widget/track/logic/canvas_geometry.h"
#include "ui/widget/track/logic/rgba.h"

namespace cutloom {

// The logic's plain colours and rectangles as the toolkit's.
inline QColor toQColor(Rgba colour) {
    return QColor(colour.red, colour.green, colour.blue, colour.alpha);
}
inline QRectF toQRect(const CanvasRect& rect) {
    return QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom));
}

}  // namespace cutloom
