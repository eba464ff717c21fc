#pragma once

#include <cstdint>
#include <optional>

namespace cutloom {

// Time and pixels of the track area. Times are whole milliseconds of project time (the 30 fps grid of
// drawable/edit_time.h); positions are logical pixels. pps is TrackViewportModel::pixelsPerSecond.

// Canvas x of a time: t x pps / 1000 - offsetX (offsetX 0 gives the unscrolled content x).
double timeToX(std::int64_t time, double pps, double offsetX = 0);
// The time of a distance in pixels, truncated toward zero (negative distances too: -0.5 px is 0 ms).
std::int64_t px2time(double px, double pps);

// The floor of clicks and drops: trunc(trunc(t x 30 / 1000) x 1000 / 30), truncating toward zero for
// negative times. It moves the grid times 33 and 66 to the frame before (33 -> 0, 66 -> 33).
std::int64_t frameFloor(std::int64_t time);
// The grid time at or below t: timeOfFrame((30 t + 20) div 1000). The same as frameFloor except that grid
// times stay on their own frame (33 and 66 stay). Negative times give 0. Gestures use it.
std::int64_t floorToGrid(std::int64_t time);
// The smallest grid time at or above t (negative times give 0).
std::int64_t ceilToGrid(std::int64_t time);
// Whole frames needed to cover t ms: ceil(t x 30 / 1000), 0 for t <= 0.
std::int64_t framesCovering(std::int64_t time);
// Rounded up to the frame grid: ceil(ceil(t x 30 / 1000) x 1000 / 30).
std::int64_t roundUpToFrames(std::int64_t time);

// The shortest slice a trim leaves, in frames: 30 ms and the time of 10 px, whichever is longer, rounded up
// to whole frames (12 frames, 400 ms, at 25.6 px/s).
std::int64_t shortestTrimFrames(double pps);

// An edge moved by a pointer distance of dt ms: to the grid frame that holds edge + dt (never below 0),
// counted in frames from the edge's own frame, so that dt = 0 changes nothing, also off the grid.
std::int64_t moveEdge(std::int64_t edge, std::int64_t dt);

// A span of project time [start, end).
struct TimeSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t duration() const { return end - start; }
    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

// A span moved by a pointer distance of dt ms: the start goes to the grid frame that holds start + dt (never
// below 0) and the end moves by the same number of frames, so a move by k frames moves both edges exactly k
// frames and a move of 0 ms changes nothing (also for edges off the grid).
TimeSpan moveSpan(TimeSpan span, std::int64_t dt);
// The span with its start put at `start` and its end moved by as many frames as the start moved.
TimeSpan spanStartingAt(TimeSpan span, std::int64_t start);
// The span with its end put at `end` and its start moved by as many frames as the end moved; none when the
// start would fall before 0.
std::optional<TimeSpan> spanEndingAt(TimeSpan span, std::int64_t end);

}  // namespace cutloom
