/*
 * Implements 64-bit fractions and their conversion to and from stream timestamps. Arithmetic runs
 * through wrapping helpers and reduced, and the ordering operators take the sign of a difference.
 * A zero numerator or denominator counts as zero in sums and ordering, so no operation divides by
 * zero. Only time_to_timestamp uses floating point; the rescale functions hand over to FFmpeg with
 * 32-bit parts.
 */
#include "ff_rational.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace ff {

// rescale_q_rnd casts Rounding straight to AVRounding, which is right only while these values
// match.
static_assert(int{kRoundZero} == int{AV_ROUND_ZERO} && int{kRoundInf} == int{AV_ROUND_INF} &&
              int{kRoundDown} == int{AV_ROUND_DOWN} && int{kRoundUp} == int{AV_ROUND_UP} &&
              int{kRoundNearInf} == int{AV_ROUND_NEAR_INF} &&
              int{kRoundPassMinMax} == int{AV_ROUND_PASS_MINMAX});

namespace {

// Wrapping arithmetic: the value rules take products and sums as two's-complement 64-bit results,
// which signed arithmetic in C++ may not do.
int64_t wmul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t wadd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wsub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
// Truncating division and remainder; b != 0. INT64_MIN / -1 wraps instead of trapping.
int64_t tdiv(int64_t a, int64_t b) {
    return b == -1 ? wsub(0, a) : a / b;
}
int64_t tmod(int64_t a, int64_t b) {
    return b == -1 ? 0 : a % b;
}

bool is_zero(const Rational& r) {
    return r.num == 0 || r.den == 0;
}

// gcd can be negative, so the sign may change sides while the value holds: -6/4 has gcd -2 and
// becomes 3/-2. A gcd of 0 means that both parts are 0 and must not be divided by.
Rational reduced(int64_t n, int64_t d) {
    const int64_t g = gcd(n, d);
    if (g == 1 || g == 0) return {n, d};
    return {tdiv(n, g), tdiv(d, g)};
}

// -1, 0 or 1 by the sign rule of the comparisons: zero when num or den is 0, positive when both
// parts have the same sign.
int sign_of(const Rational& d) {
    if (is_zero(d)) return 0;
    return ((d.num > 0) == (d.den > 0)) ? 1 : -1;
}

}  // namespace

// Euclid's algorithm with truncating remainders, so the result may be negative; gcd(a, 0) is a.
int64_t gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t r = tmod(a, b);
        a = b;
        b = r;
    }
    return a;
}

Rational Rational::operator*(const Rational& o) const {
    const int64_t n = wmul(num, o.num);
    // A zero in either part of either operand ends up as {0, 0}, so the original denominator is
    // lost.
    if (n == 0) return {0, 0};
    const int64_t d = wmul(den, o.den);
    if (d == 0) return {0, 0};
    return reduced(n, d);
}

Rational Rational::operator/(const Rational& o) const {
    const int64_t n = wmul(num, o.den);
    if (n == 0) return {0, 0};
    const int64_t d = wmul(den, o.num);
    if (d == 0) return {0, 0};
    return reduced(n, d);
}

Rational Rational::operator+(const Rational& o) const {
    // Past these two checks both denominators are nonzero, as tdiv and tmod require.
    if (is_zero(o)) return *this;
    if (is_zero(*this)) return o;
    if (den == o.den) return {wadd(num, o.num), den};
    // When one denominator divides the other, the larger is kept and the sum is not reduced: 1/4 +
    // 1/2 gives 3/4, while 1/4 + 1/4 stays 2/4. The general case does reduce: 1/6 + 1/4 is 10/24,
    // then 5/12.
    if (o.den < den && tmod(den, o.den) == 0) return {wadd(num, wmul(tdiv(den, o.den), o.num)), den};
    if (o.den > den && tmod(o.den, den) == 0) return {wadd(o.num, wmul(tdiv(o.den, den), num)), o.den};
    return reduced(wadd(wmul(num, o.den), wmul(o.num, den)), wmul(den, o.den));
}

Rational Rational::operator-(const Rational& o) const {
    if (is_zero(o)) return *this;
    // Zero minus o: only the numerator is negated, so the denominator keeps its sign.
    if (is_zero(*this)) return {wsub(0, o.num), o.den};
    if (den == o.den) return {wsub(num, o.num), den};
    if (o.den < den && tmod(den, o.den) == 0) return {wsub(num, wmul(tdiv(den, o.den), o.num)), den};
    if (o.den > den && tmod(o.den, den) == 0) return {wsub(wmul(tdiv(o.den, den), num), o.num), o.den};
    return reduced(wsub(wmul(num, o.den), wmul(o.num, den)), wmul(den, o.den));
}

Rational& Rational::operator*=(const Rational& o) {
    return *this = *this * o;
}
Rational& Rational::operator/=(const Rational& o) {
    return *this = *this / o;
}
Rational& Rational::operator+=(const Rational& o) {
    return *this = *this + o;
}
Rational& Rational::operator-=(const Rational& o) {
    return *this = *this - o;
}

bool Rational::operator==(const Rational& o) const {
    if (den == o.den) return num == o.num;
    // Equality is stricter than ordering here: {0, 0} and {0, 1} are not equal, yet both <= and >=
    // hold between them.
    if (den == 0 || o.den == 0) return false;
    // Cross-multiplying makes unreduced values equal: for 1/2 and 2/4 both products are 4.
    return wmul(den, o.num) == wmul(o.den, num);
}

bool Rational::operator!=(const Rational& o) const {
    return !(*this == o);
}
bool Rational::operator>(const Rational& o) const {
    return sign_of(*this - o) > 0;
}
bool Rational::operator>=(const Rational& o) const {
    return sign_of(*this - o) >= 0;
}
bool Rational::operator<(const Rational& o) const {
    return sign_of(*this - o) < 0;
}
bool Rational::operator<=(const Rational& o) const {
    return sign_of(*this - o) <= 0;
}

void Rational::reduce() {
    *this = reduced(num, den);
}

char* Rational::toString(char* buf) const {
    std::snprintf(buf, kTextSize, "(%" PRId64 "/%" PRId64 ")", num, den);
    return buf;
}

int64_t time_to_timestamp(const Rational& t, const Rational& time_base) {
    if (t.den == 0 || time_base.num == 0) return 0;
    // For t = 1/3 and a time base of 1/48000 this is 48000 * 0.333..., which rounds to 16000.
    const double v = (static_cast<double>(time_base.den) / static_cast<double>(time_base.num)) *
                     (static_cast<double>(t.num) / static_cast<double>(t.den));
    // Rounds to the nearest integer with halves going up, also below zero: 2.5 gives 3 and -2.5
    // gives -2.
    const double r = std::floor(v + 0.5);
    // Out-of-range values are clamped: converting them would be undefined.
    if (std::isnan(r)) return 0;
    // The literal becomes 2^63 as a double, one more than int64_t can hold, so equality must clamp
    // too.
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

Rational timestamp_to_time(int64_t ts, const Rational& time_base) {
    // Timestamp 0 gives {0, 1}, a zero with a usable denominator, whatever the time base is.
    if (ts == 0) return {0, 1};
    const int64_t n = wmul(ts, time_base.num);
    if (n == 0 || time_base.den == 0) return {0, 0};
    // Exact integer arithmetic: 3000 in a time base of 1/90000 gives 1/30.
    return reduced(n, time_base.den);
}

int64_t rescale_q(int64_t a, const Rational& from, const Rational& to) {
    // FFmpeg rounds to the nearest integer here, with halves away from zero; use rescale_q_rnd to
    // choose another rounding.
    return av_rescale_q(a, rational_convert(from), rational_convert(to));
}

int64_t rescale_q_rnd(int64_t a, const Rational& from, const Rational& to, Rounding r) {
    return av_rescale_q_rnd(a, rational_convert(from), rational_convert(to), static_cast<AVRounding>(r));
}

AVRational rational_convert(const Rational& r) {
    // AVRational holds ints, so each part keeps only its low 32 bits; both must fit int32_t for
    // the value to survive.
    return AVRational{static_cast<int>(static_cast<int32_t>(r.num)),
                      static_cast<int>(static_cast<int32_t>(r.den))};
}

Rational rational_convert(const AVRational& r) {
    return {r.num, r.den};
}

}  // namespace ff
