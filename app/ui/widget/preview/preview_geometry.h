#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "nimbic/geometry.h"

namespace cutloom::preview {

// The canvas's rules in scene pixels (origin at the scene centre, y downwards, rotation in radians clockwise
// on the screen), free of widgets and of the media core so that every rule is checked by value.

// What the pointer rules read of an item: its centre, size and rotation.
struct ItemGeometry {
    nimbic::Offset pos;
    nimbic::Size size;
    double rotation = 0;
};

// (x cos a - y sin a, x sin a + y cos a).
nimbic::Offset rotateVec2(nimbic::Offset v, double angle);

// p minus the centre, turned back by the rotation, lies in the item's box (the border counts as inside).
bool containsPoint(const ItemGeometry& item, nimbic::Offset p);

// Handle ids are bit sets: left, right, top, bottom; the rotation handle is a bit of its own.
enum HandleBits : int {
    kHandleLeft = 1,
    kHandleRight = 2,
    kHandleTop = 4,
    kHandleBottom = 8,
    kHandleRotate = 16
};

// One handle: its place and its anchor (the point that stays while stretching) in the item's frame, as
// multiples of (w/2, h/2).
struct HandleRow {
    int id;
    nimbic::Offset position;
    nimbic::Offset anchor;
};
// The nine handles in the order a search tries them.
const std::array<HandleRow, 9>& handleRows();

// The rotation handle sits this many view pixels beyond the top edge, along the item's own upward direction.
inline constexpr double kRotateHandleDistance = 20;
// Side of the square an edge or corner handle catches in view pixels; the rotation handle catches twice that.
inline constexpr double kHandleSize = 8;

// Scene position of a handle of the item; previewScale converts the rotation handle's view-pixel distance.
nimbic::Offset handlePosition(const ItemGeometry& item, int id, double previewScale);
// The first handle of the table the scene point hits, or 0.
int hitHandle(const ItemGeometry& item, nimbic::Offset p, double previewScale);
// The scene point opposite the handle.
nimbic::Offset anchorPosition(const ItemGeometry& item, int id);

// The snap of a moved item: what to add to its centre, and the guide line (scene px from the centre; NaN for
// none) per axis.
struct Snap {
    nimbic::Offset correction;
    nimbic::Offset guide;
};
// The item's own rotated top-left and bottom-right corners and its centre against the canvas's centre lines
// and edges, first strict hit of the fixed order per axis.
Snap getSnapOffset(nimbic::Offset centre, nimbic::Size size, nimbic::Size canvas, double rotation,
                   double threshold);

// The new size when the handle is dragged to p (before any text minimum): the pointer in the item frame
// replaces the handle's sides; corners keep the aspect ratio found at hover; both sides rounded half away
// from zero.
nimbic::Size stretchSize(const ItemGeometry& item, int id, nimbic::Offset p, double aspectRatio);
// The centre that keeps the anchor where it is for the new size: the item lies on the handle's side of it.
nimbic::Offset calcStretchPos(nimbic::Offset anchor, nimbic::Size size, double rotation, int id);

// The absolute rotation for a pointer at p around the centre: the angle from straight up, snapped to 0, pi/2
// and pi within 10 degrees, negative to the left. A pointer on the centre gives 0.
double rotationFor(nimbic::Offset centre, nimbic::Offset p);

// The cursor after a drop: the last 30 fps frame of a slice ending at end (ms).
std::int64_t lastFrameCursor(std::int64_t end);
// The toolbar's frame count of a time: (t div 100) * 3 + (t mod 100) div 33.
std::int64_t toolbarFrames(std::int64_t time);

// The zoom-out amount after one wheel step: towardsUser > 0 (the wheel turned towards the user, a negative
// Qt angle delta) zooms out by 0.1, < 0 zooms in, clamped to [kZoomMin, kZoomMax]; 0 keeps it.
inline constexpr double kZoomMin = -0.3;
inline constexpr double kZoomMax = 0.7;
double zoomAfterWheel(double zoom, int towardsUser);

}  // namespace cutloom::preview
