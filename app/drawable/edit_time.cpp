#include "drawable/edit_time.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

std::int64_t nonNegative(std::int64_t value) {
    return std::max<std::int64_t>(value, 0);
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

std::int64_t cursorForDuration(std::int64_t duration) {
    const double frames = std::floor(static_cast<double>(nonNegative(duration)) * 30 / 1000);
    return std::llround(frames * 1000 / 30);
}

std::int64_t nextFrameTime(std::int64_t cursor, std::int64_t duration) {
    const std::int64_t next = std::min(duration, cursor + 33);
    return next % 100 == 99 ? next + 1 : next;
}

std::int64_t previousFrameTime(std::int64_t cursor) {
    std::int64_t previous = cursor - 33;
    if (previous % 100 == 1) previous -= 1;
    return nonNegative(previous);
}

QString formatFrames(std::int64_t frames) {
    frames = nonNegative(frames);
    const std::int64_t seconds = frames / 30;
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds % 3600 / 60) + QLatin1Char(':') +
           twoDigits(seconds % 60) + QLatin1Char(',') + twoDigits(frames % 30);
}

std::int64_t shiftByFrames(std::int64_t ms, std::int64_t frames) {
    if (frames == 0) return ms;  // also keeps an off-grid time (67 after a step back) where it is
    return timeOfFrame(frameIndexOf(ms) + frames);
}

std::int64_t framesBetween(std::int64_t a, std::int64_t b) {
    return frameIndexOf(b) - frameIndexOf(a);
}

}  // namespace cutloom
