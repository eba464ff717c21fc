#pragma once

#include <array>

#include "nimbic/geometry.h"

namespace cutloom {

// One rectangle of the editing overlay in view pixels: its centre from the view centre (y downwards), its
// size, and its rotation in radians about its own centre.
struct OverlayRect {
    nimbic::Offset centre;
    nimbic::Size size;
    double rotation = 0;
};

// Where the editing overlay of one selected item lies in a preview view: the frame's four edges, the eight
// square handles and the rotate handle. The render context draws these rectangles and the preview canvas
// hit-tests the same ones, so both agree at every zoom. Line width and handle sizes are view pixels; only the
// item's position and size follow the preview scale.
struct EditingFrame {
    static constexpr double kEdgeWidth = 2;
    static constexpr double kHandleSide = 8;
    static constexpr double kRotateHandleSide = 16;
    // From the middle of the item's top edge, along the item's own upward direction.
    static constexpr double kRotateHandleDistance = 20;

    enum Edge { kLeftEdge, kTopEdge, kRightEdge, kBottomEdge };
    enum Handle {
        kTopLeft,
        kTopRight,
        kBottomLeft,
        kBottomRight,
        kLeftMiddle,
        kTopMiddle,
        kRightMiddle,
        kBottomMiddle
    };

    // pos and size in scene pixels (pos from the scene centre), rotation in radians (clockwise on screen),
    // scale in view pixels per scene pixel.
    static EditingFrame of(nimbic::Offset pos, nimbic::Size size, double rotation, double scale);

    std::array<OverlayRect, 4> edges;    // by Edge: 2 px wide, 2 px longer than the side so corners close
    std::array<OverlayRect, 8> handles;  // by Handle: 8 x 8
    OverlayRect rotateHandle;            // 16 x 16
};

}  // namespace cutloom
