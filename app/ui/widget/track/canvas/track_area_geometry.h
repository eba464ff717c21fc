#pragma once

#include <cstdint>
#include <optional>

namespace cutloom {

class EditProject;

// The track area's sizes and scroll rules, in pixels.
class TrackAreaGeometry {
  public:
    static constexpr double kRulerHeight = 40;
    static constexpr double kHeadWidth = 128;
    static constexpr double kScrollBarSize = 12;
    static constexpr double kScrollThumb = 8;

    // The horizontal scroll content: the project plus the head width of room after its end, and always at
    // least 1 px more than the visible timeline (areaWidth - 128).
    static double contentWidth(std::int64_t duration, double pixelsPerSecond, double areaWidth);
    // The vertical scroll content: 40 px per unfolded video track and 34 per other unfolded track (the
    // default tracks' heights, also for extra tracks, which the canvas draws lower).
    static double contentHeight(const EditProject& project);

    // The zoom level after a wheel step with Control held: down (positive delta) zooms out, within 0..24.
    static double zoomAfterWheel(double level, double deltaY);

    // Zoom follow: the scroll position that puts the cursor in the middle of a view `visible` wide, within
    // the content.
    static double zoomFollowTarget(std::int64_t cursor, double pixelsPerSecond, double visible,
                                   double content);
    // Auto-scroll: none while the cursor (at most the duration) is in view; else the position that puts it at
    // the left edge of the view, within the content.
    static std::optional<double> autoScrollTarget(std::int64_t cursor, std::int64_t duration,
                                                  double pixelsPerSecond, double position, double visible,
                                                  double content);
};

}  // namespace cutloom
