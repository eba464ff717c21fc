/*
 * Turns a picture's centre, size and rotation into four corners and decides whether two such
 * pictures overlap. isIntersecting compares coordinates directly when both are axis-aligned;
 * otherwise it calls hasSeparatingAxis for each of the two, which projects both onto edge normals.
 */
#include "drawable/stacking_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nimbic/gs_item.h"

namespace cutloom {

Corners getVertices(nimbic::Offset centre, nimbic::Size size, double rotation) {
    const double x = centre.x;
    const double y = centre.y;
    const double halfW = size.width / 2;
    const double halfH = size.height / 2;
    Corners corners{
        {{x - halfW, y - halfH}, {x + halfW, y - halfH}, {x + halfW, y + halfH}, {x - halfW, y + halfH}}};
    // The fraction is cut off: 0.01 radians is about 0.57 degrees and becomes 0, so the corners
    // are returned unturned and exactly axis-aligned, which keeps the direct comparison in
    // isIntersecting available.
    const double degrees = std::trunc(180 * rotation / std::numbers::pi);
    if (std::fmod(degrees, 360) == 0) return corners;
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    for (nimbic::Offset& corner : corners) {
        const double dx = corner.x - x;
        const double dy = corner.y - y;
        corner = {x + dx * c - dy * s, y + dx * s + dy * c};
    }
    return corners;
}

Corners getVertices(const nimbic::GsItem& item) {
    return getVertices(item.pos(), item.size(), item.rotation());
}

std::pair<double, double> project(const Corners& corners, nimbic::Offset axis) {
    double low = corners[0].x * axis.x + corners[0].y * axis.y;
    double high = low;
    for (const nimbic::Offset& corner : corners) {
        const double value = corner.x * axis.x + corner.y * axis.y;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return {low, high};
}

bool hasSeparatingAxis(const Corners& a, const Corners& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const nimbic::Offset& from = a[i];
        const nimbic::Offset& to = a[(i + 1) % a.size()];
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0) continue;  // a picture of no size has no edge here
        // The edge direction turned by a quarter and scaled to length 1, so projections are
        // distances in pixels. An edge from (0, 0) to (4, 0) gives (0, 1).
        const nimbic::Offset axis{-dy / length, dx / length};
        const auto [lowA, highA] = project(a, axis);
        const auto [lowB, highB] = project(b, axis);
        if (highA < lowB || highB < lowA) return true;
    }
    return false;
}

bool isIntersecting(const Corners& a, const Corners& b) {
    const auto aligned = [](const Corners& c) { return c[0].y == c[1].y && c[0].x == c[3].x; };
    if (aligned(a) && aligned(b))
        return a[1].x > b[0].x && b[1].x > a[0].x && a[2].y > b[0].y && b[2].y > a[0].y;
    // Both calls are needed, because each one tries only the edge normals of its first argument.
    return !hasSeparatingAxis(a, b) && !hasSeparatingAxis(b, a);
}

}  // namespace cutloom
