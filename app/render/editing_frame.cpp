/*
 * Turns an item's scene position, size and rotation into the view-pixel rectangles of its overlay.
 * Corners are scaled and rotated as offsets from the item's centre, then moved to it. Edges and
 * handles are placed on those corners and their midpoints.
 */
#include "render/editing_frame.h"

#include <cmath>

namespace cutloom {
namespace {

using nimbic::Offset;
using nimbic::Size;

Offset operator+(Offset a, Offset b) {
    return {a.x + b.x, a.y + b.y};
}

Offset midpoint(Offset a, Offset b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

}  // namespace

EditingFrame EditingFrame::of(Offset pos, Size size, double rotation, double scale) {
    const Offset c{pos.x * scale, pos.y * scale};
    const double w = size.width * scale;
    const double h = size.height * scale;
    // The last entry is no corner but a step from the top edge's middle, kept here so the loop
    // turns it too.
    Offset offsets[] = {
        {-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {0, -kRotateHandleDistance}};
    if (rotation != 0) {
        const double cosine = std::cos(rotation);
        const double sine = std::sin(rotation);
        // With y downwards, a quarter turn takes (0, -20) to (20, 0).
        for (Offset& o : offsets)
            o = {o.x * cosine - o.y * sine, o.x * sine + o.y * cosine};
    }
    const Offset topLeft = c + offsets[0];
    const Offset topRight = c + offsets[1];
    const Offset bottomLeft = c + offsets[2];
    const Offset bottomRight = c + offsets[3];
    const Offset left = midpoint(topLeft, bottomLeft);
    const Offset top = midpoint(topLeft, topRight);
    const Offset right = midpoint(topRight, bottomRight);
    const Offset bottom = midpoint(bottomLeft, bottomRight);

    EditingFrame frame;
    const Size vertical{kEdgeWidth, h + 2};
    const Size horizontal{w + 2, kEdgeWidth};
    // Listed in Edge order, as handleCentres below is in Handle order; callers index by those
    // enums.
    frame.edges = {OverlayRect{left, vertical, rotation}, OverlayRect{top, horizontal, rotation},
                   OverlayRect{right, vertical, rotation}, OverlayRect{bottom, horizontal, rotation}};
    const Size square{kHandleSide, kHandleSide};
    const Offset handleCentres[] = {topLeft, topRight, bottomLeft, bottomRight, left, top, right, bottom};
    for (std::size_t i = 0; i < frame.handles.size(); ++i)
        frame.handles[i] = OverlayRect{handleCentres[i], square, rotation};
    // For 100 x 50 at the origin, scale 2, unrotated: top (0, -50), handle (0, -70).
    frame.rotateHandle = OverlayRect{top + offsets[4], Size{kRotateHandleSide, kRotateHandleSide}, rotation};
    return frame;
}

}  // namespace cutloom
