/*
 * Converts between milliseconds and frame numbers on the 30 fps grid, in whole numbers except for
 * the two truncating snaps. The functions are not interchangeable off the grid: 99 belongs to
 * frame 3 for frameIndexOf and snapToFrame, but to frame 2 for gridFloor and the cursor steps.
 * They keep no state, and negative times are clamped to 0 before any division.
 */
#include "drawable/edit_time.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

std::int64_t nonNegative(std::int64_t value) {
    return std::max<std::int64_t>(value, 0);
}

// The last frame that starts at or before ms: frame f does exactly when 1000 f <= 30 ms + 20 (the grid lies
// at most 2/3 ms below the exact frame starts). The frame a cursor at ms shows.
std::int64_t frameAtOrBefore(std::int64_t ms) {
    // 33 gives 1010 / 1000 = 1 and 32 gives 980 / 1000 = 0; without the 20, the grid time 66 would
    // fall into frame 1.
    return (30 * nonNegative(ms) + 20) / 1000;
}

QString twoDigits(std::int64_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

std::int64_t frameIndexOf(std::int64_t ms) {
    ms = nonNegative(ms);
    return ms / 100 * 3 + ms % 100 / 33;
}

std::int64_t timeOfFrame(std::int64_t frame) {
    frame = nonNegative(frame);
    return frame / 3 * 100 + frame % 3 * 33;
}

std::int64_t snapToFrame(std::int64_t ms) {
    ms = nonNegative(ms);
    const std::int64_t rest = ms % 100;
    // At 99 the division gives 3 and would yield 99, which is off the grid, hence the separate
    // case: 199 gives 200, 165 gives 133.
    return ms / 100 * 100 + (rest == 99 ? 100 : rest / 33 * 33);
}

std::int64_t mediaDurationToGrid(std::int64_t us) {
    const std::int64_t ms = nonNegative(us) / 1000;
    const auto frames = static_cast<std::int64_t>(static_cast<double>(ms) * 30 / 1000);
    return static_cast<std::int64_t>(static_cast<double>(frames) * 1000 / 30);
}

std::int64_t truncatingSnap(std::int64_t ms) {
    const auto frames = static_cast<std::int64_t>(static_cast<double>(nonNegative(ms)) * 30 / 1000);
    return static_cast<std::int64_t>(static_cast<double>(frames) * 1000 / 30);
}

std::int64_t gridFloor(std::int64_t ms) {
    return timeOfFrame(frameAtOrBefore(ms));
}

std::int64_t nearestFrame(std::int64_t ms) {
    // The 500 is half a frame in thousandths, so 16 goes to frame 0 and 17 to frame 1.
    return (30 * nonNegative(ms) + 500) / 1000;
}

std::int64_t lengthOfFrames(std::int64_t start, std::int64_t frames) {
    const std::int64_t from = nearestFrame(start);
    return timeOfFrame(from + nonNegative(frames)) - timeOfFrame(from);
}

std::int64_t cursorForDuration(std::int64_t duration) {
    return gridFloor(duration);
}

std::int64_t nextFrameTime(std::int64_t cursor, std::int64_t duration) {
    const std::int64_t next = timeOfFrame(frameAtOrBefore(cursor) + 1);
    // The outer max keeps a cursor already past the end from being pulled back: cursor 200 with
    // duration 100 stays at 200.
    return std::max(std::min(next, gridFloor(duration)), gridFloor(cursor));
}

std::int64_t previousFrameTime(std::int64_t cursor) {
    return timeOfFrame(nonNegative(frameAtOrBefore(cursor) - 1));
}

QString formatFrames(std::int64_t frames) {
    frames = nonNegative(frames);
    const std::int64_t seconds = frames / 30;
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds % 3600 / 60) + QLatin1Char(':') +
           twoDigits(seconds % 60) + QLatin1Char(',') + twoDigits(frames % 30);
}

std::int64_t shiftByFrames(std::int64_t ms, std::int64_t frames) {
    if (frames == 0) return ms;  // also keeps an off-grid time (67 after a step back) where it is
    // timeOfFrame stops negative results at 0: 33 moved by -3 frames gives frame -2 and so 0 ms.
    return timeOfFrame(frameIndexOf(ms) + frames);
}

std::int64_t framesBetween(std::int64_t a, std::int64_t b) {
    return frameIndexOf(b) - frameIndexOf(a);
}

}  // namespace cutloom
