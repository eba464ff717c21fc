#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace cutloom::crop_geometry {

// The crop editor's frame over its box of W x H view pixels. The source picture is shown inset by 4 px on
// every side, in [4, W - 4] x [4, H - 4], so a source pixel is sx = origin width / (W - 8) view pixels wide
// (sy likewise). Crop rectangles are in source pixels (left, top, width, height), frames in view pixels.

constexpr double kInset = 4;
constexpr double kHandleSide = 8;
// The frame never gets narrower or lower than this many view pixels.
constexpr double kMinimumSide = 8;

// Handle ids are bit sets of the edges they move.
enum Edge { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
// Tried in this order; the first square holding the point wins (corners before edge middles).
constexpr std::array<int, 8> kHitOrder{5, 6, 9, 10, 1, 4, 2, 8};

// Whether the picture area of a box is at least the minimum side across and down: a smaller one (a panel
// squeezed to a few pixels, a very wide or tall source) has no room for a frame of the minimum size, and a
// drag there would write an empty, negative or out-of-source crop.
bool takesDrags(QSizeF box);

// The frame of a crop rectangle in a box (_calcCropPaintRect). An empty source gives an empty frame.
QRectF paintRect(QSizeF box, QSizeF origin, const QRectF& crop);

// The point a handle sits on and the frame point that stays fixed while it is dragged.
QPointF handlePoint(int id, const QRectF& frame);
QPointF anchorPoint(int id, const QRectF& frame);
// The handle's 8 x 8 square, centred on its point.
QRectF handleSquare(int id, const QRectF& frame);
// Whether a point lies in a square: left <= x < right, top <= y < bottom.
bool holds(const QRectF& square, QPointF p);

// The handle under a point (_findHandleAtPos), with its anchor and point; none away from the squares.
struct Handle {
    int id = 0;
    QPointF point;
    QPointF anchor;
};
std::optional<Handle> handleAt(QPointF p, const QRectF& frame);

// A drag in progress: where it began, how much of the pointer's movement has been applied, and the handle it
// stretches (id 0: none, the frame moves as a whole).
struct Drag {
    QPointF press;
    QPointF applied;
    Handle handle;
};

// The frame moved with the pointer at p, pushed back inside [4, W - 4] x [4, H - 4]; the crop keeps its size.
// Grows the drag's applied offset by the movement used.
QRectF moveRect(QPointF p, const QRectF& frame, QSizeF box, QSizeF origin, const QRectF& crop, Drag& drag);
// The crop with the drag's handle at p, kept inside the picture area and at least 8 view pixels from its
// anchor; only the edges the handle moves change. Moves the handle point and grows the applied offset.
QRectF stretchRect(QPointF p, QSizeF box, QSizeF origin, const QRectF& crop, Drag& drag);

}  // namespace cutloom::crop_geometry
