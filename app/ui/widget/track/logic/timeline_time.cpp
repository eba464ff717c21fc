/*
 * Converts between pixels, milliseconds and 30 fps frames, and moves edges and spans by whole
 * frames. A drag distance goes through px2time to moveSpan, where moveEdge turns it into a frame
 * count for the start and spanStartingAt applies the same count to the end. Counting in frames
 * matters because grid times are whole milliseconds, so equal frame steps are not equally long in
 * ms.
 */
#include "ui/widget/track/logic/timeline_time.h"

#include <algorithm>
#include <cmath>

#include "drawable/edit_time.h"

namespace cutloom {

namespace {

// The frame whose grid time is the largest at or below t (t >= 0); unlike frameIndexOf, 99 within a block
// stays in frame 2 of it.
std::int64_t gridFrameAtOrBelow(std::int64_t time) {
    // The 20 makes up for grid times being cut to whole ms: 33 gives 1010 / 1000 = 1 and 66 gives
    // 2000 / 1000 = 2, while 32 gives 980 / 1000 = 0.
    return (30 * std::max<std::int64_t>(time, 0) + 20) / 1000;
}

}  // namespace

double timeToX(std::int64_t time, double pps, double offsetX) {
    return static_cast<double>(time) * pps / 1000 - offsetX;
}

std::int64_t px2time(double px, double pps) {
    return static_cast<std::int64_t>(std::trunc(px * 1000 / pps));
}

std::int64_t frameFloor(std::int64_t time) {
    // Integer division truncates toward zero, as the rule asks, and has no rounding error.
    return time * 30 / 1000 * 1000 / 30;
}

std::int64_t floorToGrid(std::int64_t time) {
    return timeOfFrame(gridFrameAtOrBelow(time));
}

std::int64_t ceilToGrid(std::int64_t time) {
    const std::int64_t below = floorToGrid(time);
    return below >= time ? below : shiftByFrames(below, 1);
}

std::int64_t framesCovering(std::int64_t time) {
    return time <= 0 ? 0 : (time * 30 + 999) / 1000;
}

std::int64_t roundUpToFrames(std::int64_t time) {
    const std::int64_t frames = framesCovering(time);
    return (frames * 1000 + 29) / 30;
}

std::int64_t shortestTrimFrames(double pps) {
    return framesCovering(std::max<std::int64_t>(30, px2time(10, pps)));
}

std::int64_t moveEdge(std::int64_t edge, std::int64_t dt) {
    if (dt == 0) return edge;
    return shiftByFrames(edge, gridFrameAtOrBelow(edge + dt) - frameIndexOf(edge));
}

TimeSpan moveSpan(TimeSpan span, std::int64_t dt) {
    return spanStartingAt(span, moveEdge(span.start, dt));
}

TimeSpan spanStartingAt(TimeSpan span, std::int64_t start) {
    if (start == span.start) return span;
    const std::int64_t frames = frameIndexOf(start) - frameIndexOf(span.start);
    // The max keeps the duration from going negative when the shifted end would land before the
    // new start.
    return TimeSpan{start, std::max(start, shiftByFrames(span.end, frames))};
}

std::optional<TimeSpan> spanEndingAt(TimeSpan span, std::int64_t end) {
    if (end == span.end) return span;
    const std::int64_t frames = frameIndexOf(end) - frameIndexOf(span.end);
    // Tested in frames before anything is shifted, so a span too long to fit before `end` is
    // refused rather than shortened.
    if (frameIndexOf(span.start) + frames < 0) return std::nullopt;
    return TimeSpan{std::min(end, shiftByFrames(span.start, frames)), end};
}

}  // namespace cutloom
