/*
 * Holds the arithmetic that snaps a number to a range and a step grid, and reads field text into a
 * number. snap() builds on clamp() and offset().
 */
#include "spin_box_grid.h"

#include <algorithm>
#include <limits>

namespace cutloom {

SpinBoxGrid::SpinBoxGrid(int minimum, int maximum, int step, int anchor)
    : minimum_(minimum), maximum_(std::max(minimum, maximum)), step_(std::max(step, 1)), anchor_(anchor) {}

qint64 SpinBoxGrid::clamp(qint64 value) const {
    return std::clamp<qint64>(value, minimum_, maximum_);
}

qint64 SpinBoxGrid::offset(qint64 value) const {
    // The remainder of a negative number is negative in C++: with anchor 90 and step 20, 75 gives
    // -15, which becomes 5.
    const qint64 remainder = (value - anchor_) % step_;
    return remainder < 0 ? remainder + step_ : remainder;
}

bool SpinBoxGrid::isValid(qint64 value) const {
    return value >= minimum_ && value <= maximum_ && offset(value) == 0;
}

int SpinBoxGrid::snap(qint64 value) const {
    const qint64 clamped = clamp(value);
    qint64 snapped = clamped - offset(clamped);
    // Range 0 to 10, anchor 2, step 4: 1 goes down to -2, then up to 2.
    if (snapped < minimum_) snapped += step_;
    if (snapped > maximum_) snapped = clamped;
    return static_cast<int>(snapped);
}

qint64 SpinBoxGrid::textValue(const QString& text) {
    if (text.isEmpty()) return 0;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size()) return 0;
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max();
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, so the product cannot overflow; once at the limit it stays
        // there.
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace cutloom
