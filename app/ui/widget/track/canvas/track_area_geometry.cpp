/*
 * Computes scroll extents and scroll targets in pixels from times in milliseconds and a zoom in
 * pixels per second. The functions keep no state, and both scroll targets pass through one clamp.
 */
#include "ui/widget/track/canvas/track_area_geometry.h"

#include <algorithm>

#include "drawable/edit_project.h"
#include "drawable/edit_track.h"
#include "ui/widget/track/canvas/ruler_layout.h"

namespace cutloom {

namespace {

constexpr double kVideoRow = 40;
constexpr double kOtherRow = 34;

// The inner max keeps the upper bound at 0 when the content is narrower than the view; std::clamp
// needs bounds in order.
double clampScroll(double target, double visible, double content) {
    return std::clamp(target, 0.0, std::max(0.0, content - visible));
}

}  // namespace

// At 50 px/s in a 1000 px area, 10000 ms gives max(628, 873) = 873, and 60000 ms gives 3128.
double TrackAreaGeometry::contentWidth(std::int64_t duration, double pixelsPerSecond, double areaWidth) {
    return std::max(static_cast<double>(duration) * pixelsPerSecond / 1000 + kHeadWidth,
                    areaWidth - kHeadWidth + 1);
}

double TrackAreaGeometry::contentHeight(const EditProject& project) {
    double height = 0;
    for (const auto& track : project.tracks())
        if (!track->folded()) height += track->type() == EditTrackType::video ? kVideoRow : kOtherRow;
    return height;
}

double TrackAreaGeometry::zoomAfterWheel(double level, double deltaY) {
    return RulerLayout::zoomStep(level, deltaY);
}

double TrackAreaGeometry::zoomFollowTarget(std::int64_t cursor, double pixelsPerSecond, double visible,
                                           double content) {
    return clampScroll(static_cast<double>(cursor) * pixelsPerSecond / 1000 - visible / 2, visible, content);
}

std::optional<double> TrackAreaGeometry::autoScrollTarget(std::int64_t cursor, std::int64_t duration,
                                                          double pixelsPerSecond, double position,
                                                          double visible, double content) {
    const double x = static_cast<double>(std::min(cursor, duration)) * pixelsPerSecond / 1000;
    // Both edges count as in view. At 100 px/s a cursor at 12000 ms lies at x = 1200; from
    // position 0 with 800 visible and 1500 of content, the target is clamped to 700.
    if (position <= x && x <= position + visible) return std::nullopt;
    return clampScroll(x, visible, content);
}

}  // namespace cutloom
