#pragma once

#include <cmath>
#include <numbers>

namespace cutloom::panel_values {

// Shown values of the property panels: a real rounded to the nearest integer, halves away from zero (2.5
// gives 3, -2.5 gives -3).
inline int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

// An item's rotation (radians) as the angle box shows it: whole degrees, 0..359 (a negative angle gets 360).
inline int angleDegrees(double radians) {
    const int degrees = rounded(radians * 180 / std::numbers::pi);
    return degrees < 0 ? degrees + 360 : degrees;
}

// The rotation the angle box writes while it is edited: v degrees below 180, else v - 360 (270 turns by -90).
inline double liveRotation(int degrees) {
    return (degrees < 180 ? degrees : degrees - 360) * std::numbers::pi / 180;
}

// The rotation an angle box commits: v degrees as they stand (270 is 3 pi / 2); the same direction as the
// live value.
inline double committedRotation(int degrees) {
    return degrees * std::numbers::pi / 180;
}

}  // namespace cutloom::panel_values
