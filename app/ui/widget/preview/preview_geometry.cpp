/*
 * Answers the canvas's geometric questions with functions that work on values alone: what the
 * pointer hits, where handles lie, how a move snaps and what a stretch or turn yields. Points are
 * turned by minus the item's rotation into its own frame, compared there with half sides, and
 * results are turned back. The handle table feeds positions, hits and anchors alike. A stretch
 * combines an anchor taken beforehand with stretchSize and then calcStretchPos.
 */
#include "ui/widget/preview/preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace cutloom::preview {
namespace {

using nimbic::Offset;
using nimbic::Size;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Offset add(Offset a, Offset b) {
    return {a.x + b.x, a.y + b.y};
}
Offset sub(Offset a, Offset b) {
    return {a.x - b.x, a.y - b.y};
}

// Null for an id without a row, such as 0; the callers then fall back to the item's centre.
const HandleRow* rowOf(int id) {
    for (const HandleRow& row : handleRows())
        if (row.id == id) return &row;
    return nullptr;
}

// One axis of the snap table: centre, the two corners, half the canvas side.
std::pair<double, double> snapAxis(double c, double a, double b, double half, double t) {
    if (std::abs(c) < t) return {-c, 0};
    // With a = -955, half = 960 and t = 10 the corner is 5 off the edge: the correction -5 puts it
    // on -960, where the guide goes.
    if (std::abs(a + half) < t) return {-(a + half), -half};
    if (std::abs(b + half) < t) return {-(b + half), -half};
    if (std::abs(a) < t) return {-a, 0};
    if (std::abs(b) < t) return {-b, 0};
    if (std::abs(a - half) < t) return {-(a - half), half};
    if (std::abs(b - half) < t) return {-(b - half), half};
    return {0, kNaN};
}

}  // namespace

Offset rotateVec2(Offset v, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

bool containsPoint(const ItemGeometry& item, Offset p) {
    // A 40 x 20 item turned by pi/2 contains a point 15 below its centre: turned back, that point
    // is (15, 0), within 20 and 10.
    const Offset d = rotateVec2(sub(p, item.pos), -item.rotation);
    return std::abs(d.x) <= item.size.width / 2 && std::abs(d.y) <= item.size.height / 2;
}

const std::array<HandleRow, 9>& handleRows() {
    // The anchors must mirror the signs in calcStretchPos. Edge handles are anchored at a corner
    // too, and the rotation row comes last, so a stretching handle wins where both are hit.
    static const std::array<HandleRow, 9> rows = {{
        {5, {-1, -1}, {1, 1}},
        {4, {0, -1}, {1, 1}},
        {6, {1, -1}, {-1, 1}},
        {1, {-1, 0}, {1, 1}},
        {2, {1, 0}, {-1, -1}},
        {9, {-1, 1}, {1, -1}},
        {8, {0, 1}, {-1, -1}},
        {10, {1, 1}, {-1, -1}},
        {16, {0, -1}, {1, -1}},
    }};
    return rows;
}

Offset handlePosition(const ItemGeometry& item, int id, double previewScale) {
    const HandleRow* row = rowOf(id);
    if (!row) return item.pos;
    const Offset local{row->position.x * item.size.width / 2, row->position.y * item.size.height / 2};
    Offset at = add(item.pos, rotateVec2(local, item.rotation));
    if (id == kHandleRotate) {
        // At a preview scale of 0.5 the 20 view pixels become 40 scene pixels.
        const Offset up = rotateVec2({0, -kRotateHandleDistance}, item.rotation);
        at = add(at, {up.x / previewScale, up.y / previewScale});
    }
    return at;
}

int hitHandle(const ItemGeometry& item, Offset p, double previewScale) {
    const double half = kHandleSize / previewScale / 2;
    for (const HandleRow& row : handleRows()) {
        // Turned back so that the catching square tilts with the item.
        const Offset d = rotateVec2(sub(p, handlePosition(item, row.id, previewScale)), -item.rotation);
        const double reach = row.id == kHandleRotate ? 2 * half : half;
        if (std::abs(d.x) <= reach && std::abs(d.y) <= reach) return row.id;
    }
    return 0;
}

Offset anchorPosition(const ItemGeometry& item, int id) {
    const HandleRow* row = rowOf(id);
    if (!row) return item.pos;
    const Offset local{row->anchor.x * item.size.width / 2, row->anchor.y * item.size.height / 2};
    return add(item.pos, rotateVec2(local, item.rotation));
}

Snap getSnapOffset(Offset centre, Size size, Size canvas, double rotation, double threshold) {
    const Offset a = add(centre, rotateVec2({-size.width / 2, -size.height / 2}, rotation));
    const Offset b = add(centre, rotateVec2({size.width / 2, size.height / 2}, rotation));
    const auto [cx, gx] = snapAxis(centre.x, a.x, b.x, canvas.width / 2, threshold);
    const auto [cy, gy] = snapAxis(centre.y, a.y, b.y, canvas.height / 2, threshold);
    return {{cx, cy}, {gx, gy}};
}

Size stretchSize(const ItemGeometry& item, int id, Offset p, double aspectRatio) {
    const Offset q = rotateVec2(sub(p, item.pos), -item.rotation);
    Offset tl{-item.size.width / 2, -item.size.height / 2};
    Offset br{item.size.width / 2, item.size.height / 2};
    if (id & kHandleLeft)
        tl.x = q.x;
    else if (id & kHandleRight)
        br.x = q.x;
    if (id & kHandleTop)
        tl.y = q.y;
    else if (id & kHandleBottom)
        br.y = q.y;
    // The absolute value keeps the size positive when the pointer crosses the opposite side.
    double w = std::abs(br.x - tl.x);
    double h = std::abs(br.y - tl.y);
    if (id == 5 || id == 6 || id == 9 || id == 10) {
        // The side that asks for more wins: 300 x 100 at ratio 2 becomes 300 x 150. A 0 / 0
        // quotient is NaN and takes the same branch.
        const double quotient = w / h;
        if (std::isnan(quotient) || quotient >= aspectRatio)
            h = w / aspectRatio;
        else
            w = h * aspectRatio;
    }
    return {std::round(w), std::round(h)};
}

Offset calcStretchPos(Offset anchor, Size size, double rotation, int id) {
    Offset v{-size.width / 2, -size.height / 2};  // ids 1, 4, 5
    if (id == 2 || id == 8 || id == 10)
        v = {size.width / 2, size.height / 2};
    else if (id == 6)
        v = {size.width / 2, -size.height / 2};
    else if (id == 9)
        v = {-size.width / 2, size.height / 2};
    return add(anchor, rotateVec2(v, rotation));
}

double rotationFor(Offset centre, Offset p) {
    const Offset v = sub(p, centre);
    const double length = std::hypot(v.x, v.y);
    if (length == 0) return 0;
    constexpr double pi = std::numbers::pi;
    constexpr double snap = pi / 18;
    // Rounding could push the quotient just past 1, where acos gives NaN.
    double a = std::acos(std::clamp(-v.y / length, -1.0, 1.0));
    if (a < snap)
        a = 0;
    else if (std::abs(a - pi / 2) < snap)
        a = pi / 2;
    else if (std::abs(a - pi) < snap)
        a = pi;
    return v.x < 0 ? -a : a;
}

std::int64_t lastFrameCursor(std::int64_t end) {
    // An end of 5000 gives frame 150, so the cursor goes to frame 149 at 4966 ms; very short
    // slices give 0.
    const std::int64_t frame = end * 30 / 1000;
    return std::max<std::int64_t>(frame - 1, 0) * 1000 / 30;
}

std::int64_t toolbarFrames(std::int64_t time) {
    // Division rounding down with a non-negative remainder, for negative times too.
    const auto floorDiv = [](std::int64_t a, std::int64_t b) {
        return a / b - ((a % b != 0 && a < 0) ? 1 : 0);
    };
    const std::int64_t hundreds = floorDiv(time, 100);
    // 1234 splits into 12 and 34, which makes 36 + 1 = 37 frames; -50 splits into -1 and 50, which
    // makes -2.
    const std::int64_t rest = time - hundreds * 100;
    return hundreds * 3 + rest / 33;
}

double zoomAfterWheel(double zoom, int towardsUser) {
    if (towardsUser > 0) return std::clamp(zoom + 0.1, kZoomMin, kZoomMax);
    if (towardsUser < 0) return std::clamp(zoom - 0.1, kZoomMin, kZoomMax);
    return zoom;
}

}  // namespace cutloom::preview
