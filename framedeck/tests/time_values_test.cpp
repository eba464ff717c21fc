// Exact time values: the arithmetic ladder, comparisons, timestamp conversion, ranges and bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ff_range.h"
#include "ff_rational.h"
#include "ff_xrect.h"

namespace ff {
namespace {

// Checks the stored parts one by one, because == on Rational goes by value: {1, 2} equals {2, 4}
// there, so it could not tell a reduced result from an unreduced one.
void expect_parts(const Rational& r, int64_t num, int64_t den) {
    EXPECT_EQ(r.num, num);
    EXPECT_EQ(r.den, den);
}

enum class Op { kAdd, kSub, kMul, kDiv };

struct ArithCase {
    Rational a;
    Op op;
    Rational b;
    Rational want;  // exact parts, not just the value
};

class RationalArithmetic : public ::testing::TestWithParam<ArithCase> {};

// Runs each row through the binary operator and its compound form. Both start from the same a,
// in_place being a copy, and must end with the same num and den, so changing one form without the
// other fails the row.
TEST_P(RationalArithmetic, GivesExactParts) {
    const ArithCase& c = GetParam();
    Rational r;
    Rational in_place = c.a;
    switch (c.op) {
        case Op::kAdd:
            r = c.a + c.b;
            in_place += c.b;
            break;
        case Op::kSub:
            r = c.a - c.b;
            in_place -= c.b;
            break;
        case Op::kMul:
            r = c.a * c.b;
            in_place *= c.b;
            break;
        case Op::kDiv:
            r = c.a / c.b;
            in_place /= c.b;
            break;
    }
    expect_parts(r, c.want.num, c.want.den);
    expect_parts(in_place, c.want.num, c.want.den);
}

// Two rows worked through: 1/6 + 1/10 is 16/60 by cross products, and the gcd 4 brings it to {4,
// 15}. -3 / 6 is {-3, 6}, whose signed gcd is -3, so the minus moves to the denominator as {1,
// -2}. Dividing by a zero value is expected to give {0, 0} rather than fail.
INSTANTIATE_TEST_SUITE_P(
    Ladder, RationalArithmetic,
    ::testing::Values(
        // Equal denominators are added without reducing.
        ArithCase{{1, 2}, Op::kAdd, {1, 2}, {2, 2}},
        // One denominator a multiple of the other: the larger one is kept.
        ArithCase{{1, 2}, Op::kAdd, {1, 4}, {3, 4}}, ArithCase{{1, 4}, Op::kAdd, {1, 2}, {3, 4}},
        // Otherwise the cross product, reduced.
        ArithCase{{1, 6}, Op::kAdd, {1, 10}, {4, 15}}, ArithCase{{1, 3}, Op::kAdd, {1, 4}, {7, 12}},
        // Zero operands come back unchanged.
        ArithCase{{0, 0}, Op::kAdd, {3, 5}, {3, 5}}, ArithCase{{3, 5}, Op::kSub, {0, 7}, {3, 5}},
        ArithCase{{0, 1}, Op::kSub, {3, 5}, {-3, 5}}, ArithCase{{3, 4}, Op::kSub, {1, 2}, {1, 4}},
        ArithCase{{1, 2}, Op::kSub, {3, 4}, {-1, 4}}, ArithCase{{1, 3}, Op::kSub, {1, 4}, {1, 12}},
        // Products: zero results are {0, 0}; others are reduced.
        ArithCase{{2, 3}, Op::kMul, {0, 5}, {0, 0}}, ArithCase{{2, 3}, Op::kMul, {5, 0}, {0, 0}},
        ArithCase{{2, 4}, Op::kMul, {1, 1}, {1, 2}}, ArithCase{{2, 3}, Op::kDiv, {3, 4}, {8, 9}},
        ArithCase{{1, 2}, Op::kDiv, {0, 4}, {0, 0}}, ArithCase{{-3, 1}, Op::kDiv, {6, 1}, {1, -2}}));

// The expected signs follow Euclid's steps with C++ remainders, which take the sign of the
// dividend. (-3, 6) goes to (6, -3) and stops with -3, while (3, -6) goes to (-6, 3) and stops
// with 3.
TEST(Rational, GcdKeepsTheSignOfTheLastDivisor) {
    EXPECT_EQ(gcd(6, 4), 2);
    EXPECT_EQ(gcd(-3, 6), -3);
    EXPECT_EQ(gcd(3, -6), 3);
    EXPECT_EQ(gcd(7, 0), 7);
    EXPECT_EQ(gcd(0, 0), 0);
    // Wrapping cases must not trap.
    EXPECT_EQ(gcd(std::numeric_limits<int64_t>::min(), -1), -1);
}

// A gcd forced to be positive would break the first row, where dividing {-3, 6} by -3 gives {1,
// -2}. {5, 0} has gcd 5 and becomes {1, 0}, while {0, 0} has gcd 0 and must stay as it is, since
// dividing by that gcd is impossible.
TEST(Rational, ReduceDividesByTheSignedGcd) {
    struct {
        Rational in;
        Rational want;
    } cases[] = {{{-3, 6}, {1, -2}}, {{5, 0}, {1, 0}}, {{0, 7}, {0, 1}},
                 {{0, 0}, {0, 0}},   {{4, 6}, {2, 3}}, {{3, 7}, {3, 7}}};
    for (auto& c : cases) {
        Rational r = c.in;
        r.reduce();
        expect_parts(r, c.want.num, c.want.den);
    }
}

TEST(Rational, EqualityAndOrdering) {
    EXPECT_TRUE((Rational{1, 2} == Rational{2, 4}));
    EXPECT_FALSE((Rational{0, 5} == Rational{0, 0}));
    EXPECT_TRUE((Rational{0, 0} == Rational{0, 0}));
    EXPECT_TRUE((Rational{1, 2} != Rational{1, 3}));
    EXPECT_TRUE((Rational{-1, 2} == Rational{1, -2}));

    // With a zero denominator >= holds although neither > nor == does, so >= cannot be rewritten
    // as "greater or equal by ==" without changing this answer.
    EXPECT_FALSE((Rational{0, 5} > Rational{0, 0}));
    EXPECT_TRUE((Rational{0, 5} >= Rational{0, 0}));
    // The sign of the denominator has to count: plain cross multiplication would compare 1 * 1
    // with 0 * -2 and call 1/-2 the larger.
    EXPECT_TRUE((Rational{1, -2} < Rational{0, 1}));
    EXPECT_TRUE((Rational{1, -2} <= Rational{0, 1}));
    EXPECT_TRUE((Rational{2, 3} > Rational{1, 2}));
    EXPECT_FALSE((Rational{1, 2} > Rational{2, 3}));
    EXPECT_TRUE((Rational{1, 2} <= Rational{2, 4}));
    EXPECT_TRUE((Rational{1, 2} >= Rational{2, 4}));
    EXPECT_FALSE((Rational{1, 2} < Rational{2, 4}));
}

TEST(Rational, ProductsWrapWithoutTrapping) {
    const int64_t big = std::numeric_limits<int64_t>::max();
    const Rational r = Rational{big, 3} * Rational{big, 5};
    // big * big wraps to 1 and 15 stays: the reduced pair of (1, 15).
    expect_parts(r, 1, 15);
    // The unreduced parts are min and -1, and their gcd -1 turns the denominator into 1. The true
    // numerator, 2^63, does not fit in int64_t, so only the denominator is checked.
    const Rational m = Rational{std::numeric_limits<int64_t>::min(), 1} / Rational{-1, 1};
    EXPECT_EQ(m.den, 1);
}

TEST(Rational, ToStringWritesBothParts) {
    char buf[Rational::kTextSize];
    EXPECT_STREQ(Rational({-3, 1000}).toString(buf), "(-3/1000)");
}

// The negative cases fix the rounding direction, as floor(x + 0.5) would: -2.5 becomes -2, but
// -2.6 becomes -3. A time with denominator 0 or a time base with numerator 0 yields 0.
TEST(TimeConversion, TimeToTimestampRoundsHalvesUp) {
    EXPECT_EQ(time_to_timestamp({1, 3}, {1, 1000}), 333);
    EXPECT_EQ(time_to_timestamp({5, 2}, {1, 1}), 3);
    EXPECT_EQ(time_to_timestamp({-5, 2}, {1, 1}), -2);
    EXPECT_EQ(time_to_timestamp({-13, 5}, {1, 1}), -3);
    EXPECT_EQ(time_to_timestamp({7, 0}, {1, 1000}), 0);
    EXPECT_EQ(time_to_timestamp({7, 1}, {0, 1000}), 0);
    EXPECT_EQ(time_to_timestamp({1500, 1000}, {1, 90000}), 135000);
    // Times beyond the 64-bit range clamp instead of being undefined.
    EXPECT_EQ(time_to_timestamp({std::numeric_limits<int64_t>::max(), 1}, {1, 1000000000}),
              std::numeric_limits<int64_t>::max());
}

// Timestamp 0 in a valid time base gives {0, 1}, while a time base with a zero part gives {0, 0},
// so a real time zero stays distinct from an unusable one. Other results are reduced: 3000/48000
// becomes 1/16.
TEST(TimeConversion, TimestampToTime) {
    expect_parts(timestamp_to_time(0, {1, 90000}), 0, 1);
    expect_parts(timestamp_to_time(90000, {1, 90000}), 1, 1);
    expect_parts(timestamp_to_time(5, {1, 0}), 0, 0);
    expect_parts(timestamp_to_time(5, {0, 25}), 0, 0);
    expect_parts(timestamp_to_time(3000, {1, 48000}), 1, 16);
}

TEST(TimeConversion, RescaleUsesTheLow32Bits) {
    EXPECT_EQ(rescale_q(90000, {1, 90000}, {1, 1000000}), 1000000);
    EXPECT_EQ(rescale_q_rnd(1, {1, 3}, {1, 1000}, kRoundDown), 333);
    EXPECT_EQ(rescale_q_rnd(1, {1, 3}, {1, 1000}, kRoundUp), 334);
    // 2^32 + 7 loses its upper half when narrowed and leaves 7; the negative denominator keeps its
    // sign.
    const AVRational low = rational_convert(Rational{(int64_t{1} << 32) + 7, -5});
    EXPECT_EQ(low.num, 7);
    EXPECT_EQ(low.den, -5);
    expect_parts(rational_convert(AVRational{-1, 25}), -1, 25);
}

TEST(Range, ArithmeticAppliesToBothBounds) {
    Range r{{1, 2}, {3, 2}};
    // Equal denominators add without reducing, so the bounds are 2/2 and 4/2 at this point. The
    // multiplication that follows reduces them, 4/2 to 2/1 and 8/2 to 4/1.
    r += Rational{1, 2};
    expect_parts(r.start, 2, 2);
    expect_parts(r.end, 4, 2);
    r *= Rational{2, 1};
    expect_parts(r.start, 2, 1);
    expect_parts(r.end, 4, 1);
    r /= Rational{4, 1};
    expect_parts(r.start, 1, 2);
    expect_parts(r.end, 1, 1);
    r -= Rational{1, 2};
    EXPECT_EQ(r.start, (Rational{0, 1}));
    const Range shifted = Range{{0, 1}, {1, 1}} + Rational{1, 1};
    EXPECT_TRUE((shifted == Range{{1, 1}, {2, 1}}));
    EXPECT_TRUE((shifted - Rational{1, 1} != Range{{1, 1}, {2, 1}}));
}

// 0/1 and 0/2 are the same time, so only the exact parts show which operand supplied the start.
// The second union nests one range inside the other and must return the outer one.
TEST(Range, UnionTakesEqualBoundsFromTheRightOperand) {
    const Range u = Range{{0, 1}, {1, 1}} | Range{{0, 2}, {3, 2}};
    expect_parts(u.start, 0, 2);
    expect_parts(u.end, 3, 2);
    const Range v = Range{{1, 1}, {5, 1}} | Range{{2, 1}, {3, 1}};
    expect_parts(v.start, 1, 1);
    expect_parts(v.end, 5, 1);
    char buf[Range::kTextSize];
    EXPECT_STREQ(u.toString(buf), "{(0/2), (3/2)}");
}

// Sharing only the point 1/1 is not an overlap, in either operand order, so the bound comparisons
// must be strict.
TEST(Range, TouchingRangesDoNotIntersect) {
    const Range first{{0, 1}, {1, 1}};
    EXPECT_FALSE(first.intersects(Range{{1, 1}, {2, 1}}));
    EXPECT_TRUE(first.intersects(Range{{1, 2}, {2, 1}}));
    EXPECT_FALSE((Range{{1, 1}, {2, 1}}.intersects(first)));
    EXPECT_FALSE(first.intersects(Range{{3, 1}, {4, 1}}));
}

// A band counts as empty when its height is 0, a bound has denominator 0, or its end lies before
// its start. Without the skip, no_height would stretch a union to time 9 and to y 100.
TEST(XRect, UnionSkipsEmptyBands) {
    const XRect valid_a{{{0, 1}, {1, 1}}, 10, 5};
    const XRect valid_b{{{1, 2}, {2, 1}}, 0, 3};
    const XRect no_height{{{0, 1}, {9, 1}}, 100, 0};
    const XRect no_den{{{0, 0}, {1, 1}}, 1, 1};
    const XRect reversed{{{2, 1}, {1, 1}}, 1, 1};

    EXPECT_EQ(no_height | valid_b, valid_b);
    EXPECT_EQ(valid_b | no_height, valid_b);
    EXPECT_EQ(no_den | valid_a, valid_a);
    EXPECT_EQ(reversed | valid_a, valid_a);

    // The vertical extents are 10 to 15 and 0 to 3, so the union runs from 0 to 15 and also covers
    // the gap between them. The time range takes the earlier start, 0/1, and the later end, 2/1.
    const XRect u = valid_a | valid_b;
    EXPECT_EQ(u.y, 0);
    EXPECT_EQ(u.h, 15);
    EXPECT_EQ(u.rg, (Range{{0, 1}, {2, 1}}));
    EXPECT_NE(u, valid_a);
    char buf[XRect::kTextSize];
    EXPECT_STREQ(u.toString(buf), "{rg:{(0/1), (2/1)}, y:0,h=15}");
}

}  // namespace
}  // namespace ff
