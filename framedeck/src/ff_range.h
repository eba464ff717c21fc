#pragma once

#include "ff_rational.h"
#include "framedeck_api.h"

namespace ff {

// A time range; nothing enforces start <= end.
struct FRAMEDECK_API Range {
    Rational start;
    Rational end;

    Range& operator+=(const Rational& r);
    Range& operator-=(const Rational& r);
    Range& operator*=(const Rational& r);
    Range& operator/=(const Rational& r);
    Range operator+(const Rational& r) const;
    Range operator-(const Rational& r) const;
    bool operator==(const Range& o) const;
    bool operator!=(const Range& o) const;
    // The smallest range covering both; equal bounds come from o.
    Range operator|(const Range& o) const;
    // Ranges that only touch do not intersect.
    bool intersects(const Range& o) const;
    // Writes "{start, end}"; buf must hold kTextSize bytes.
    char* toString(char* buf) const;
    static constexpr int kTextSize = 2 * Rational::kTextSize + 8;
};

}  // namespace ff
