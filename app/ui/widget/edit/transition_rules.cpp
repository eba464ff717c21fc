/*
 * Turns the place of a transition at a cut into a percentage and back, with pure functions over
 * spans that touch no project state. position and alignmentFor read a placement into a percentage
 * and an alignment; place goes the other way, from a chosen alignment to a start and duration. For
 * a slider move, sliderShare comes first: the snapped share it returns is what sliderStart and
 * sharePosition take.
 */
#include "ui/widget/edit/transition_rules.h"

#include <algorithm>
#include <cmath>

namespace cutloom::transition_rules {

double position(const std::optional<Span>& left, const std::optional<Span>& right, const Span& transition) {
    if ((!left && !right) || transition.duration <= 0) return kNoLengthPosition;
    const auto duration = static_cast<double>(transition.duration);
    double before = 0;
    if (left) {
        before = static_cast<double>(std::max<std::int64_t>(0, left->end() - transition.start));
    } else {
        // The overlap is negative when the transition ends before the right slice starts: a
        // duration of 400 ending 100 short of it gives before = 500, or 125 percent, which the
        // clamp turns into 100.
        const std::int64_t overlap =
            std::min(transition.end(), right->end()) - std::max(transition.start, right->start);
        before = static_cast<double>(std::max<std::int64_t>(0, transition.duration - overlap));
    }
    return std::clamp(before * 100 / duration, 0.0, 100.0);
}

TransitionAlignment alignmentFor(double position, Sides sides, TransitionAlignment current) {
    position = std::clamp(position, 0.0, 100.0);
    if (position == 0) return TransitionAlignment::Start;
    if (position == 100) return TransitionAlignment::End;
    if (position == 50) return TransitionAlignment::Centre;
    return sides == Sides::Two ? TransitionAlignment::Custom : current;
}

std::optional<std::size_t> nearest(const std::vector<Span>& others, const Span& slice, Direction direction) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < others.size(); ++i) {
        const Span& other = others[i];
        if (direction == Direction::Before) {
            if (other.end() > slice.start) continue;
            if (!found || other.end() > others[*found].end()) found = i;
        } else {
            if (other.start < slice.end()) continue;
            if (!found || other.start < others[*found].start) found = i;
        }
    }
    return found;
}

bool enabledForGap(std::int64_t gap) {
    return gap < kEnableGap;
}

Span place(TransitionAlignment alignment, std::int64_t duration, const Span& left, const Span& right,
           double position) {
    const std::int64_t cut = left.end();
    Span placed{0, duration};
    switch (alignment) {
        case TransitionAlignment::Centre: {
            // Both limits run in sequence, so the shorter side decides: with duration 1000, right
            // 300 and left 200, half goes from 500 to 300 to 200, and the transition becomes 400
            // long, starting 200 before the cut.
            std::int64_t half = duration / 2;
            if (right.duration < half) {
                half = right.duration;
                placed.duration = 2 * half;
            }
            if (left.duration < half) {
                half = left.duration;
                placed.duration = 2 * half;
            }
            placed.start = cut - half;
            break;
        }
        case TransitionAlignment::Start:
            if (right.duration < duration) placed.duration = right.duration;
            placed.start = right.start;
            break;
        case TransitionAlignment::End:
            // Shortened first, because the start is counted back from the shortened duration.
            if (left.duration < duration) placed.duration = left.duration;
            placed.start = cut - placed.duration;
            break;
        case TransitionAlignment::Custom: {
            auto before = static_cast<std::int64_t>(position * static_cast<double>(duration) / 100);
            // Only the start is limited here: position 50 of 1000 with a left slice of 300 starts
            // 300 before the cut and still lasts 1000.
            before = std::min(before, left.duration);
            placed.start = cut - before;
            break;
        }
    }
    return placed;
}

double sliderShare(double percent, std::int64_t duration) {
    const auto length = static_cast<double>(duration);
    double share = percent * length / 100;
    // For a duration of 1000, 93 percent becomes 1000, 8 percent 0 and 45 percent 500, while 30
    // percent stays 300.
    if (share >= length - kSnap) share = length;
    if (share <= kSnap) share = 0;
    if (std::abs(share - length / 2) <= kSnap) share = length / 2;
    return share;
}

std::int64_t sliderStart(double share, std::int64_t cut, std::int64_t rightStart) {
    // The exact comparison works because sliderShare assigns a plain 0 when it snaps.
    if (share == 0) return rightStart;
    return cut - static_cast<std::int64_t>(share);
}

double sharePosition(double share, std::int64_t duration) {
    if (duration <= 0) return kNoLengthPosition;
    return share * 100 / static_cast<double>(duration);
}

std::optional<int> sliderDivisions(std::int64_t duration) {
    if (duration <= 0) return std::nullopt;
    return static_cast<int>(duration);
}

}  // namespace cutloom::transition_rules
