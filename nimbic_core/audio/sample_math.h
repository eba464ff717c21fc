#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Saturating sample arithmetic shared by the blocking and the threaded mixer.

// a + b computed in 32 bits and clamped to the 16-bit range.
inline int16_t AddAndNormaliz(int16_t a, int16_t b) {
    return static_cast<int16_t>(std::clamp<int32_t>(int32_t{a} + int32_t{b}, INT16_MIN, INT16_MAX));
}

// a + b clamped to the nominal float range -1..1.
inline float AddAndNormaliz(float a, float b) {
    return std::clamp(a + b, -1.0f, 1.0f);
}

// sample x volume / 100, truncated toward zero, then clamped; 64-bit so no volume overflows.
inline int16_t ScaleVolume(int16_t sample, int32_t volume) {
    const int64_t scaled = int64_t{sample} * int64_t{volume} / 100;
    return static_cast<int16_t>(std::clamp<int64_t>(scaled, INT16_MIN, INT16_MAX));
}

// The larger absolute value; 16-bit magnitudes are capped at 32,767.
inline int16_t AbsMax(int16_t a, int16_t b) {
    const int32_t m = std::max(std::abs(int32_t{a}), std::abs(int32_t{b}));
    return static_cast<int16_t>(std::min<int32_t>(m, INT16_MAX));
}

inline float AbsMax(float a, float b) {
    return std::max(std::fabs(a), std::fabs(b));
}
