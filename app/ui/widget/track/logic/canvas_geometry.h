#pragma once

#include <algorithm>

namespace cutloom {

// A point on the timeline canvas, logical pixels from its top-left corner.
struct CanvasPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// A rectangle by its four edges (canvas pixels, or slice-local ones where a field says so).
struct CanvasRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    // The rectangle spanned by two corners in any order.
    static CanvasRect spanning(CanvasPoint a, CanvasPoint b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

}  // namespace cutloom
