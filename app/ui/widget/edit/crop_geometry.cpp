/*
 * Converts between crop rectangles in source pixels and frames in view pixels, finds the handle
 * under a point and turns pointer positions into new crops. handleAt supplies the handle and
 * anchor for a Drag, which the caller keeps and passes to moveRect or stretchRect on each
 * movement. Both take the pointer's offset from the press, subtract what was already applied,
 * limit the rest and add it to drag.applied. A pointer that ran past a limit therefore has to come
 * back to it before the frame follows again.
 */
#include "ui/widget/edit/crop_geometry.h"

namespace cutloom::crop_geometry {
namespace {

// Source pixels per view pixel on one axis: an origin of 1920 in a box side of 968 gives 1920 /
// 960 = 2. A side of 8 or less has no picture area and gives 0 instead of dividing by it.
double scaleOf(double origin, double side) {
    const double shown = side - 2 * kInset;
    return shown > 0 ? origin / shown : 0;
}

// One axis of a stretch: the part of d that keeps q inside [low, high] and at least the minimum side away
// from the anchor. Both tests read q as it was before either adjustment.
double limitStretch(double d, double q, double point, double anchor, double low, double high) {
    // The handle lies right of or below its anchor. With anchor 100, point 200 and high 300, d =
    // 120 gives q = 320 and is cut to 100; d = -97 gives q = 103, only 3 from the anchor, and
    // becomes -92, so the handle stops at 108.
    if (point >= anchor) {
        if (q > high) d += high - q;
        if (q - anchor < kMinimumSide) d += kMinimumSide - (q - anchor);
    } else {
        if (q < low) d += low - q;
        if (anchor - q < kMinimumSide) d -= kMinimumSide - (anchor - q);
    }
    return d;
}

}  // namespace

bool takesDrags(QSizeF box) {
    // With the inset on both sides, the box needs at least 16 view pixels each way.
    return box.width() - 2 * kInset >= kMinimumSide && box.height() - 2 * kInset >= kMinimumSide;
}

QRectF paintRect(QSizeF box, QSizeF origin, const QRectF& crop) {
    if (origin.width() <= 0 || origin.height() <= 0) return {};
    const double width = box.width() - 2 * kInset;
    const double height = box.height() - 2 * kInset;
    // A crop with left 480 and width 960 of a 1920 wide source, in a box 968 wide, runs from 480 /
    // 1920 * 960 + 4 = 244 to 724.
    const double left = crop.left() / origin.width() * width + kInset;
    const double top = crop.top() / origin.height() * height + kInset;
    const double right = left + crop.width() / origin.width() * width;
    const double bottom = top + crop.height() / origin.height() * height;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF handlePoint(int id, const QRectF& frame) {
    // An id without a left or right bit sits at the middle of that axis: 5 is the top left corner,
    // 1 the middle of the left edge.
    const double x = (id & kLeft) ? frame.left() : (id & kRight) ? frame.right() : frame.center().x();
    const double y = (id & kTop) ? frame.top() : (id & kBottom) ? frame.bottom() : frame.center().y();
    return {x, y};
}

QPointF anchorPoint(int id, const QRectF& frame) {
    // A corner's anchor is the opposite corner. An edge handle takes a corner on the opposite
    // edge, of which only the coordinate across its own edge counts.
    switch (id) {
        case 6:
            return frame.bottomLeft();
        case 9:
            return frame.topRight();
        case 10:
        case 2:
        case 8:
            return frame.topLeft();
        default:  // 5, 1, 4
            return frame.bottomRight();
    }
}

QRectF handleSquare(int id, const QRectF& frame) {
    const QPointF centre = handlePoint(id, frame);
    const double half = kHandleSide / 2;
    return {centre.x() - half, centre.y() - half, kHandleSide, kHandleSide};
}

bool holds(const QRectF& square, QPointF p) {
    return square.left() <= p.x() && p.x() < square.right() && square.top() <= p.y() &&
           p.y() < square.bottom();
}

std::optional<Handle> handleAt(QPointF p, const QRectF& frame) {
    for (const int id : kHitOrder)
        if (holds(handleSquare(id, frame), p))
            return Handle{id, handlePoint(id, frame), anchorPoint(id, frame)};
    return std::nullopt;
}

QRectF moveRect(QPointF p, const QRectF& frame, QSizeF box, QSizeF origin, const QRectF& crop, Drag& drag) {
    QPointF d = p - drag.press - drag.applied;
    const double right = box.width() - kInset;
    const double bottom = box.height() - kInset;
    // With the frame's left at 244, d.x = -300 would put it at -56; adding 60 leaves -240, so it
    // stops at the inset, 4.
    if (frame.left() + d.x() < kInset)
        d.rx() += kInset - (frame.left() + d.x());
    else if (frame.right() + d.x() > right)
        d.rx() -= frame.right() + d.x() - right;
    if (frame.top() + d.y() < kInset)
        d.ry() += kInset - (frame.top() + d.y());
    else if (frame.bottom() + d.y() > bottom)
        d.ry() -= frame.bottom() + d.y() - bottom;
    const double sx = scaleOf(origin.width(), box.width());
    const double sy = scaleOf(origin.height(), box.height());
    drag.applied += d;
    // The size is passed through rather than recomputed from the frame, so repeated moves cannot
    // change it by rounding.
    return {(frame.left() + d.x() - kInset) * sx, (frame.top() + d.y() - kInset) * sy, crop.width(),
            crop.height()};
}

QRectF stretchRect(QPointF p, QSizeF box, QSizeF origin, const QRectF& crop, Drag& drag) {
    Handle& handle = drag.handle;
    QPointF d = p - drag.press - drag.applied;
    const QPointF q = handle.point + d;
    d.rx() = limitStretch(d.x(), q.x(), handle.point.x(), handle.anchor.x(), kInset, box.width() - kInset);
    d.ry() = limitStretch(d.y(), q.y(), handle.point.y(), handle.anchor.y(), kInset, box.height() - kInset);
    // The limited point is stored, so it stays in step with drag.applied and the next movement
    // starts from it.
    handle.point += d;
    drag.applied += d;

    const double sx = scaleOf(origin.width(), box.width());
    const double sy = scaleOf(origin.height(), box.height());
    double left = crop.left();
    double width = crop.width();
    // A left handle changes both left and width, so the right edge stays at the anchor; a right
    // handle changes the width alone. An id with neither bit keeps the crop's horizontal values,
    // whatever the x axis of the drag did.
    if (handle.id & kLeft) {
        left = (handle.point.x() - kInset) * sx;
        width = (handle.anchor.x() - handle.point.x()) * sx;
    } else if (handle.id & kRight) {
        width = (handle.point.x() - handle.anchor.x()) * sx;
    }
    double top = crop.top();
    double height = crop.height();
    if (handle.id & kTop) {
        top = (handle.point.y() - kInset) * sy;
        height = (handle.anchor.y() - handle.point.y()) * sy;
    } else if (handle.id & kBottom) {
        height = (handle.point.y() - handle.anchor.y()) * sy;
    }
    return {left, top, width, height};
}

}  // namespace cutloom::crop_geometry
