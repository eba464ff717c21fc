#pragma once

#include <array>
#include <utility>

#include "nimbic/geometry.h"

namespace nimbic {
class GsItem;
}

namespace cutloom {

// The on-screen overlap test of the stacking order: an item's picture as four corners in scene pixels, and
// whether two such quadrilaterals overlap (separating axes).
using Corners = std::array<nimbic::Offset, 4>;

// The corners of a picture of this centre, size and rotation (radians): top-left, top-right, bottom-right,
// bottom-left, turned about the centre unless the rotation cut to whole degrees is a multiple of 360.
Corners getVertices(nimbic::Offset centre, nimbic::Size size, double rotation);
Corners getVertices(const nimbic::GsItem& item);
// Two axis-aligned pictures overlap only with a positive overlap in both directions (touching ones do not);
// otherwise they overlap when no edge normal of either separates them (touching projections do not
// separate).
bool isIntersecting(const Corners& a, const Corners& b);
// Whether an edge normal of a separates the two.
bool hasSeparatingAxis(const Corners& a, const Corners& b);
// The smallest and largest projection of the corners on the axis.
std::pair<double, double> project(const Corners& corners, nimbic::Offset axis);

}  // namespace cutloom
