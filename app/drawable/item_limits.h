#pragma once

#include <algorithm>
#include <cmath>

#include "nimbic/geometry.h"

namespace cutloom {

// How large a scene item may be and how far from the canvas it may stand, in canvas pixels. Project files
// hold items within these bounds, and every way the editor sizes or places an item (the property panels, the
// preview's stretch and move, a subtitle box growing with its text) stays within them, so a project the
// editor saved always opens again.
struct ItemLimits {
    // Twice the largest canvas a project may have.
    static constexpr double kMaxSide = 16384;
    static constexpr double kMaxCoordinate = 1'000'000;

    static double side(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, kMaxSide) : 0.0; }
    static double coordinate(double value) {
        return std::isfinite(value) ? std::clamp(value, -kMaxCoordinate, kMaxCoordinate) : 0.0;
    }
    static nimbic::Size size(nimbic::Size value) { return {side(value.width), side(value.height)}; }
    static nimbic::Offset position(nimbic::Offset value) {
        return {coordinate(value.x), coordinate(value.y)};
    }
};

}  // namespace cutloom
