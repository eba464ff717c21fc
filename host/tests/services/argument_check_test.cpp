// The shared argument checks on their own: integers and numbers differ, optional keys fall back to their
// defaults when absent or of another kind, reals read as integers truncate toward zero and saturate, and
// device ids are plain decimal unsigned 32-bit numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/argument_check.h"

namespace {

using embedder::Value;
using host::ArgType;

// Integer is the narrower kind: 3 passes both checks, while 3.0 is only a Number although its
// value is whole. Booleans and digits in text are neither. The last row, -2^62, lies far outside
// 32 bits.
TEST(ArgumentCheck, IntegerAndNumberDifferAndNothingElsePasses) {
    const struct {
        Value value;
        bool integer;
        bool number;
    } cases[] = {{Value(3), true, true},
                 {Value(3.0), false, true},
                 {Value(true), false, false},
                 {Value("3"), false, false},
                 {Value(), false, false},
                 {Value(embedder::Bytes{3}), false, false},
                 {Value(std::int64_t{-1} << 62), true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toDebugString());
        EXPECT_EQ(host::hasType(c.value, ArgType::Integer), c.integer);
        EXPECT_EQ(host::hasType(c.value, ArgType::Number), c.number);
    }
}

TEST(ArgumentCheck, MapRulesCheckRequiredKeysInOrderAndKeepOptionalOnesLoose) {
    // The first refusal is for an argument that is no map at all, the second for a map whose
    // required keys do not fit.
    const auto rule =
        host::ArgumentRule::map({{"handle", ArgType::Integer}, {"pos", ArgType::Number}},
                                host::refusals::invalidArgs(), host::refusals::invalidArgType());
    EXPECT_EQ(rule.check(Value(5))->code(), "INVALID_ARGS");
    EXPECT_EQ(rule.check(Value())->code(), "INVALID_ARGS");
    // A missing "pos" is refused with the same code as a key of the wrong type.
    EXPECT_EQ(rule.check(Value(Value::Map{{"handle", 1}}))->code(), "INVALID_ARG_TYPE");
    // The integer 1 is good enough for a Number, and a key the rule does not name is let through.
    EXPECT_FALSE(rule.check(Value(Value::Map{{"handle", 1}, {"pos", 1}, {"extra", "anything"}})));

    // No rule is applied to this map, so the readers themselves have to cope with absent keys and
    // wrong kinds.
    const Value argument(Value::Map{{"width", "wide"}, {"fps", 30}, {"pts", -1.9}, {"pos", 2}, {"sps", "x"}});
    const host::ArgumentMap map(argument);
    EXPECT_EQ(map.integer("width"), 0) << "an optional key of another kind takes its default";
    EXPECT_EQ(map.integer("height", 7), 7);
    EXPECT_EQ(map.integer("fps"), 30);
    // Rounding down would give -2 here.
    EXPECT_EQ(map.numberAsInteger("pts"), -1) << "toward zero";
    EXPECT_DOUBLE_EQ(map.number("pos"), 2.0);
    // Text is not taken for bytes; the caller gets a null pointer and has to test for it.
    EXPECT_EQ(map.bytes("sps"), nullptr);
}

TEST(ArgumentCheck, PlainOrMapRulesTakeTheValueAloneOrInAMapWithOptionalKeys) {
    // "forward" is not named in the rule, so its kind goes unchecked and "yes" passes. "handle"
    // stays required within a map, and a list holding 7 is not unwrapped.
    const auto rule = host::ArgumentRule::plainOrMap(ArgType::Integer, {{"handle", ArgType::Integer}},
                                                     host::refusals::invalidArgs());
    const struct {
        Value argument;
        bool passes;
    } cases[] = {{Value(7), true},
                 {Value(Value::Map{{"handle", 7}}), true},
                 {Value(Value::Map{{"handle", 7}, {"forward", true}}), true},
                 {Value(Value::Map{{"handle", 7}, {"forward", "yes"}}), true},
                 {Value(), false},
                 {Value(7.0), false},
                 {Value("7"), false},
                 {Value(true), false},
                 {Value(Value::List{Value(7)}), false},
                 {Value(Value::Map{}), false},
                 {Value(Value::Map{{"forward", true}}), false},
                 {Value(Value::Map{{"handle", 7.0}}), false},
                 {Value(Value::Map{{"handle", "7"}, {"forward", true}}), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toDebugString());
        const std::optional<host::Refusal> refusal = rule.check(c.argument);
        EXPECT_EQ(!refusal, c.passes);
        if (refusal) {
            // Both forms share one refusal, whichever of them failed.
            EXPECT_EQ(refusal->code(), "INVALID_ARGS");
            EXPECT_EQ(refusal->message(), "Invalid arguments");
        }
    }
}

TEST(ArgumentCheck, RealsReadAsIntegersTruncateAndSaturate) {
    EXPECT_EQ(host::numberToInteger(Value(2.99)), 2);
    EXPECT_EQ(host::numberToInteger(Value(-2.99)), -2);
    // 1e300 does not fit in 64 bits, and a plain C++ cast of it would be undefined, so the result
    // stops at the nearest limit. NaN has no nearest limit and reads as 0.
    EXPECT_EQ(host::numberToInteger(Value(1e300)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(host::numberToInteger(Value(-1e300)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(host::numberToInteger(Value(std::nan(""))), 0);
}

TEST(ArgumentCheck, DeviceIdsAreDecimalUnsigned32BitNumbers) {
    std::uint32_t parsed = 0;
    // This is 2^32 - 1, the largest id. One more, in the list below, must be refused and not wrap
    // round to 0.
    EXPECT_TRUE(host::parseDecimalUint32("4294967295", &parsed));
    EXPECT_EQ(parsed, 4294967295u);
    // Leading zeros are allowed and do not switch to octal.
    EXPECT_TRUE(host::parseDecimalUint32("007", &parsed));
    EXPECT_EQ(parsed, 7u);
    // The whole text must be digits: signs, spaces at either end, a hex prefix and a fraction are
    // refused, as is empty text. The output pointer may be left out when only the verdict matters.
    for (const char* bad :
         {"", "4294967296", "99999999999", "-1", "+1", " 1", "1 ", "0x10", "default", "1.0"})
        EXPECT_FALSE(host::parseDecimalUint32(bad)) << bad;
}

}  // namespace
