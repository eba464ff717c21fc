/*
 * Converts between ruler pixels, frames and milliseconds, keeping no state: each function works
 * from the scale it is given. Pixels become frames through framesPerTick / tickWidth after the
 * scroll offset is added, and cursorX goes the opposite way, so the two directions must change
 * together. Seek times are rounded to a whole frame before they become milliseconds.
 */
#include "ui/widget/track/canvas/ruler_layout.h"

#include <algorithm>
#include <cmath>

#include "drawable/edit_project.h"
#include "drawable/edit_time.h"

namespace cutloom {

namespace {

constexpr double kFramesPerSecond = 30;
constexpr double kMinLevel = 0;
constexpr double kMaxLevel = 24;

// C++ gives the remainder the sign of the value; this brings it into 0..divisor-1, so -3 by 5
// yields 2 and not -3.
std::int64_t positiveRemainder(std::int64_t value, std::int64_t divisor) {
    const std::int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// The grid time of a whole frame (frame 2 is 66 ms): the time a project file can hold.
std::int64_t msOfFrame(double frame) {
    return timeOfFrame(static_cast<std::int64_t>(frame));
}

}  // namespace

std::vector<RulerTick> RulerLayout::ticks(const RulerScale& scale, double width) {
    std::vector<RulerTick> ticks;
    if (scale.tickWidth <= 0) return ticks;
    const int n = std::max(1, scale.ticksPerLabel);
    // With an offset of 25 and ticks 10 px wide this starts at tick 2, x = -5, which the loop
    // skips; tick 3 at x = 5 is the first one returned.
    auto i = static_cast<std::int64_t>(scale.offsetX / scale.tickWidth);
    double frames = static_cast<double>(i) * scale.framesPerTick;
    double x = static_cast<double>(i) * scale.tickWidth - scale.offsetX;
    for (; x <= width; ++i, frames += scale.framesPerTick, x += scale.tickWidth) {
        if (x < 0) continue;
        RulerTick tick;
        tick.index = i;
        tick.x = x;
        tick.labelled = positiveRemainder(i, n) == 0;
        tick.height = tick.labelled ? kLabelledTick : kTick;
        if (tick.labelled) {
            const auto whole = static_cast<std::int64_t>(frames);
            tick.label = whole > 0 ? EditProject::formatDuration(whole) : QStringLiteral("00,00");
        }
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

double RulerLayout::labelLeft(const RulerTick& tick, double textWidth) {
    const double left = tick.x - textWidth / 2;
    return tick.index == 0 ? std::max(0.0, left) : left;
}

double RulerLayout::cursorX(const RulerScale& scale, std::int64_t cursor) {
    // At 10 px per tick, one frame per tick and no offset, 1000 ms is 30 frames and lands at x =
    // 300.
    return static_cast<double>(cursor) * kFramesPerSecond * scale.tickWidth / scale.framesPerTick / 1000 -
           scale.offsetX;
}

std::optional<std::int64_t> RulerLayout::pressTime(const RulerScale& scale, double x, std::int64_t duration) {
    const double frame = std::round((x + scale.offsetX) * scale.framesPerTick / scale.tickWidth);
    const std::int64_t ms = std::max<std::int64_t>(0, msOfFrame(frame));
    // The rounded time is compared, not the raw position, so a press just before the end can still
    // give none when its nearest frame lies beyond it.
    if (ms > duration) return std::nullopt;
    return ms;
}

std::optional<RulerLayout::DragSeek> RulerLayout::dragSeek(const RulerScale& scale, double x, double width,
                                                           std::int64_t duration) {
    if (duration <= 0) return std::nullopt;
    const double xc = std::clamp(x, 0.0, std::max(0.0, width));
    DragSeek seek;
    if (x > width - kEdge)
        seek.scroll = kEdge;
    else if (x < kEdge && scale.offsetX > 0)
        seek.scroll = -kEdge;
    // On an unscrolled ruler 800 px wide, with one frame per 10 px, a drag at x = 790 asks for +48
    // and seeks at 790 + 24 = 814 px, which rounds to frame 81, or 2700 ms.
    const double frame =
        std::round((xc + scale.offsetX + seek.scroll / 2) * scale.framesPerTick / scale.tickWidth);
    seek.time = std::clamp<std::int64_t>(msOfFrame(frame), 0, gridFloor(duration));
    return seek;
}

double RulerLayout::zoomStep(double level, double deltaY) {
    // Only the sign of the delta counts, so a large delta still moves one level; zero leaves the
    // level as it is apart from the clamp.
    if (deltaY > 0) level -= 1;
    if (deltaY < 0) level += 1;
    return std::clamp(level, kMinLevel, kMaxLevel);
}

}  // namespace cutloom
