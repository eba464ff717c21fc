/*
 * Applies rational arithmetic to both bounds of a time range and compares ranges. Union and
 * intersection subtract bounds and test the sign of the difference with the helpers below, which
 * count a zero numerator or denominator as zero.
 */
#include "ff_range.h"

#include <cstdio>

namespace ff {

namespace {

// The sign comes from both parts, since a denominator may be negative: 5/-2 is negative.
bool zero_or_negative(const Rational& d) {
    return d.num == 0 || d.den == 0 || (d.num > 0) != (d.den > 0);
}
bool zero_or_positive(const Rational& d) {
    return d.num == 0 || d.den == 0 || (d.num > 0) == (d.den > 0);
}
bool negative(const Rational& d) {
    return !zero_or_positive(d);
}
bool positive(const Rational& d) {
    return !zero_or_negative(d);
}

}  // namespace

Range& Range::operator+=(const Rational& r) {
    start += r;
    end += r;
    return *this;
}

Range& Range::operator-=(const Rational& r) {
    start -= r;
    end -= r;
    return *this;
}

Range& Range::operator*=(const Rational& r) {
    start *= r;
    end *= r;
    return *this;
}

Range& Range::operator/=(const Rational& r) {
    start /= r;
    end /= r;
    return *this;
}

Range Range::operator+(const Rational& r) const {
    return {start + r, end + r};
}
Range Range::operator-(const Rational& r) const {
    return {start - r, end - r};
}
bool Range::operator==(const Range& o) const {
    return start == o.start && end == o.end;
}
bool Range::operator!=(const Range& o) const {
    return !(*this == o);
}

Range Range::operator|(const Range& o) const {
    Range r;
    // For {0, 2} | {1, 3} the start difference is 1, so 0 stays; the end difference is 1, so 3 is
    // taken.
    r.start = zero_or_negative(o.start - start) ? o.start : start;
    r.end = zero_or_positive(o.end - end) ? o.end : end;
    return r;
}

bool Range::intersects(const Range& o) const {
    // Both tests are strict: for {0, 1} and {1, 2} the second difference is 0, so the result is
    // false.
    return negative(start - o.end) && positive(end - o.start);
}

char* Range::toString(char* buf) const {
    char a[Rational::kTextSize];
    char b[Rational::kTextSize];
    std::snprintf(buf, kTextSize, "{%s, %s}", start.toString(a), end.toString(b));
    return buf;
}

}  // namespace ff
