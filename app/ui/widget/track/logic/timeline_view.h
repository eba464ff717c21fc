#pragma once

namespace cutloom {

// The viewport values and the canvas size that one build of the timeline canvas reads
// (TrackViewportModel's pixelsPerSecond, offsetX and offsetY; the canvas's laid-out size).
struct TimelineView {
    double pixelsPerSecond = 25.6;
    double offsetX = 0;
    double offsetY = 0;
    double width = 0;
    double height = 0;
};

}  // namespace cutloom
