#pragma once

#include <cstdint>

#include "framedeck_api.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace ff {

// Exact time value of the class interface. Signs are never normalised and products wrap (two's
// complement); a value whose num or den is 0 counts as zero in additions, subtractions and comparisons.
struct FRAMEDECK_API Rational {
    int64_t num = 0;
    int64_t den = 0;

    Rational operator*(const Rational& o) const;
    Rational operator/(const Rational& o) const;
    Rational operator+(const Rational& o) const;
    Rational operator-(const Rational& o) const;
    Rational& operator*=(const Rational& o);
    Rational& operator/=(const Rational& o);
    Rational& operator+=(const Rational& o);
    Rational& operator-=(const Rational& o);
    bool operator==(const Rational& o) const;
    bool operator!=(const Rational& o) const;
    bool operator>(const Rational& o) const;
    bool operator>=(const Rational& o) const;
    bool operator<(const Rational& o) const;
    bool operator<=(const Rational& o) const;

    void reduce();
    // Writes "(num/den)"; buf must hold kTextSize bytes.
    char* toString(char* buf) const;
    static constexpr int kTextSize = 48;
};

// Rounding codes of rescale_q_rnd: FFmpeg's own values.
enum Rounding : int32_t {
    kRoundZero = 0,
    kRoundInf = 1,
    kRoundDown = 2,
    kRoundUp = 3,
    kRoundNearInf = 5,
    kRoundPassMinMax = 8192,
};

FRAMEDECK_API int64_t gcd(int64_t a, int64_t b);
// Nearest timestamp in time_base units; halves round toward plus infinity.
FRAMEDECK_API int64_t time_to_timestamp(const Rational& t, const Rational& time_base);
FRAMEDECK_API Rational timestamp_to_time(int64_t ts, const Rational& time_base);
FRAMEDECK_API int64_t rescale_q(int64_t a, const Rational& from, const Rational& to);
FRAMEDECK_API int64_t rescale_q_rnd(int64_t a, const Rational& from, const Rational& to, Rounding r);
// The low 32 bits of num and den.
FRAMEDECK_API AVRational rational_convert(const Rational& r);
FRAMEDECK_API Rational rational_convert(const AVRational& r);

}  // namespace ff
