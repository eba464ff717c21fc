/*
 * Checks the tagged value type through its two text forms: the compact one, by write and read, and
 * a JSON dialect, by writeJson and readJson. Tables pin the exact output, the number of bytes
 * consumed and what the value holds after a failed read. One list with a value of every kind feeds
 * the round-trip tests of both forms, and two small builders make the nested lists and maps. Later
 * tests cover damaged input, copying and ownership, key order, and number formatting under a
 * locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "locale_helper.h"
#include "utils/value.h"
#include "utils/value_array.h"
#include "utils/value_map.h"

namespace {

using tolk::Value;
using tolk::ValueArray;
using tolk::ValueMap;

// The elements of an initializer list are const, so each is appended through a const reference and
// cannot be moved out.
ValueArray list_of(std::initializer_list<Value> items) {
    ValueArray a;
    for (const Value& v : items)
        a.append(v);
    return a;
}

// The final true lets a later entry replace an earlier one with the same key. The order given here
// does not show in the output, because maps are written sorted by key.
ValueMap map_of(std::initializer_list<std::pair<const char*, Value>> entries) {
    ValueMap m;
    for (const auto& [k, v] : entries)
        m.insert_data(k, v, true);
    return m;
}

// One value of every kind.
std::vector<std::pair<std::string, Value>> every_kind() {
    // Static because the pointer and address values refer to these bytes without owning them, and
    // the returned vector outlives this call.
    static char bytes[7];
    // The samples aim at the edges of both forms: the int does not fit in 32 bits, and the string
    // holds the backquote, colon, quote, backslash and newline that either form could mistake for
    // its own syntax.
    return {
        {"null", Value()},
        {"bool", Value(true)},
        {"int", Value(static_cast<int64_t>(-9000000000LL))},
        {"double", Value(2.5)},
        {"string", Value("a`b:c\"d\\e\nf")},
        {"empty string", Value("")},
        {"map", Value(map_of({{"a", Value(1)}, {"b", Value(list_of({Value(true), Value("x")}))}}))},
        {"list", Value(list_of({Value(1), Value(list_of({Value(2)})), Value(ValueMap())}))},
        {"int2", Value::makeInt2(1, -2)},
        {"int4", Value::makeInt4(1, 2, 3, -4)},
        {"double2", Value::makeDouble2(0.5, -1.25)},
        {"double4", Value::makeDouble4(1, 2, 3, 4.5)},
        {"pointer", Value::makePointer(bytes)},
        {"null pointer", Value::makePointer(nullptr)},
        {"address", Value::makeAddress(bytes, 7)},
        {"error", Value::makeError(-42, "bad, \"very\"`")},
    };
}

// A row of the write table. The expected text must match byte for byte, so the digits of each
// double count too.
struct WriteCase {
    const char* name;
    std::function<Value()> make;
    const char* text;
};

// The number in a tag is the byte length of the payload after the closing bracket. For the error,
// "42,hi" is 5 bytes. Inside a container each item ends with a backquote, which the container's
// length includes.
TEST(ValueText, WritesTheCompactForm) {
    const WriteCase cases[] = {
        {"null", [] { return Value(); }, "<null>"},
        {"bool", [] { return Value(false); }, "[b]false"},
        {"int", [] { return Value(-5); }, "[i]-5"},
        {"tiny double", [] { return Value(1e-9); }, "[f]0.000000"},
        {"double", [] { return Value(2.5); }, "[f]2.500000"},
        {"string", [] { return Value("hi"); }, "[str:2]hi"},
        {"empty string", [] { return Value(""); }, "[str:0]"},
        {"int2", [] { return Value::makeInt2(1, -2); }, "[i2]1,-2"},
        {"int4", [] { return Value::makeInt4(1, 2, 3, 4); }, "[i4]1,2,3,4"},
        {"double2", [] { return Value::makeDouble2(0.5, 1); }, "[d2]0.500000,1.000000"},
        {"null pointer", [] { return Value::makePointer(nullptr); }, "[v](nil)"},
        {"address", [] { return Value::makeAddress(reinterpret_cast<void*>(4096), 7); }, "[ptr]4096,7"},
        {"error", [] { return Value::makeError(42, "hi"); }, "[err:5]42,hi"},
        {"nested list",
         [] {
             // The inner payload "[i]2`" is 5 bytes. The outer one is "[i]1`" (5), "{list:5}" (8),
             // the inner payload (5) and the backquote closing the inner list (1), which makes 19.
             return Value(list_of({Value(1), Value(list_of({Value(2)}))}));
         },
         "{list:19}[i]1`{list:5}[i]2``"},
        {"empty list", [] { return Value(ValueArray()); }, "{list:0}"},
        {"empty map", [] { return Value(ValueMap()); }, "{map:0}"},
        {"map",
         [] {
             // Built with b first but written with a first. Each entry, such as "a:[i]1`", takes 7
             // bytes, hence 14.
             return Value(map_of({{"b", Value(2)}, {"a", Value(1)}}));
         },
         "{map:14}a:[i]1`b:[i]2`"},
    };
    for (const WriteCase& c : cases)
        EXPECT_EQ(c.make().write(), c.text) << c.name;
}

// Compares the type and the rewritten text, so the double samples are ones that six decimals
// represent exactly. The count must cover the whole text, including the closing backquotes of
// nested items.
TEST(ValueText, EveryKindRoundTrips) {
    for (const auto& [name, v] : every_kind()) {
        std::string text = v.write();
        Value back;
        // A count of -1 cannot come from a successful read, so it exposes a read that never sets
        // it.
        int used = -1;
        ASSERT_TRUE(back.read(text.c_str(), &used)) << name << ": " << text;
        EXPECT_EQ(used, static_cast<int>(text.size())) << name;
        EXPECT_EQ(back.type(), v.type()) << name;
        EXPECT_EQ(back.write(), text) << name;
    }
}

// A row of the compact read table. For a rejected text the expected count is 0 and the value must
// end up null.
struct ReadCase {
    const char* text;
    bool ok;
    int used;
    const char* rewritten;  // write() of what was read
};

// A length beyond the end is clipped ("[str:99]abc" uses 8 + 3 = 11 bytes), a negative one counts
// as 0, and a string without a usable length runs to the next backquote or the end. With a valid
// length, backquotes are plain data: "[str:5]ab`cd`" uses 7 + 5 = 12 bytes and leaves the last
// backquote unread.
TEST(ValueText, ReadsEdgeCases) {
    // In lists, an unreadable item ends the items but not the read: "{list:20}" with a bad third
    // item keeps two, yet consumes all 9 + 20 = 29 bytes. In maps, the last of two equal keys
    // wins, and an entry without a colon is dropped.
    const ReadCase cases[] = {
        {"<null>", true, 6, "<null>"},
        {"[b]", false, 0, "<null>"},
        {"[b]yes", true, 6, "[b]false"},
        {"[b]true`[i]3", true, 7, "[b]true"},
        {"[f]0.000000001", true, 14, "[f]0.000000"},
        {"[str:5]ab`cd`", true, 12, "[str:5]ab`cd"},
        {"[str:99]abc", true, 11, "[str:3]abc"},
        {"[str:-4]abc", true, 8, "[str:0]"},
        {"[str]ab`cd", true, 7, "[str:2]ab"},
        {"[str:x]abc", true, 10, "[str:3]abc"},
        {"[err:5]42,hi`rest", true, 12, "[err:5]42,hi"},
        {"[err]7,oops`", true, 11, "[err:6]7,oops"},
        {"[err:2]7,oops", true, 13, "[err:2]7,"},
        {"[err:3]7", true, 8, "[err:2]7,"},
        {"[i]abc", false, 0, "<null>"},
        {"[zz]1", false, 0, "<null>"},
        {"[abcdefghijklmnop]1", false, 0, "<null>"},
        {"no bracket", false, 0, "<null>"},
        {"[v](nil)", true, 8, "[v](nil)"},
        {"{list:20}[i]1`[i]2`[q]3`[i]4`", true, 29, "{list:10}[i]1`[i]2`"},
        {"{list:9}{list:0}`", true, 17, "{list:9}{list:0}`"},
        {"{list:8}{map:0}``", true, 16, "{list:8}{map:0}`"},
        {"{list}", true, 6, "{list:0}"},
        {"{list:-3}[i]1`", true, 9, "{list:0}"},
        {"{list:abc}[i]1`", true, 15, "{list:5}[i]1`"},
        {"{list:100}[i]1", true, 14, "{list:5}[i]1`"},
        {"{list:5", false, 0, "<null>"},
        {"{map:14}a:[i]1`a:[i]2`", true, 22, "{map:7}a:[i]2`"},
        {"{map:13}a:[i]1`nocolon", true, 21, "{map:7}a:[i]1`"},
    };
    for (const ReadCase& c : cases) {
        // Starts non-null, so the rejected rows, which expect "<null>", prove that a failed read
        // clears the old content.
        Value v = Value(123);
        int used = -1;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(v.read(c.text, &used), c.ok) << c.text;
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(used, c.used) << c.text;
        EXPECT_EQ(v.write(), c.rewritten) << c.text;
        // Only the two rows with a non-numeric length have their message compared. For the other
        // rows stderr is captured and ignored.
        if (strncmp(c.text, "[str:x]", 7) == 0) {
            EXPECT_EQ(err, "> Value:read() err: type='str:x', missing 'len'.\n");
        } else if (strncmp(c.text, "{list:abc}", 10) == 0) {
            // The list message quotes the input from its opening brace, while the string message
            // above quotes only the tag.
            EXPECT_EQ(err, std::string("> ValueList:read() err: data='") + c.text + "', missing 'len'.\n");
        }
    }
    Value v;
    // Null text is a plain failure, and the count pointer may be null as well.
    EXPECT_FALSE(v.read(nullptr, nullptr));
}

// The tables compare rewritten text only. This test looks at the parsed parts through the
// accessors, so a wrong structure that happens to print the same would still show.
TEST(ValueText, ErrorAndNestedListsReadBackToTheSameStructure) {
    Value err;
    ASSERT_TRUE(err.read("[err:5]42,hi", nullptr));
    EXPECT_EQ(err.type(), tolk::VT_ERROR);
    EXPECT_EQ(err.errorCode(), 42);
    EXPECT_STREQ(err.str(), "hi");

    Value nested;
    ASSERT_TRUE(nested.read("{list:19}[i]1`{list:5}[i]2``", nullptr));
    ASSERT_NE(nested.list(), nullptr);
    // Two children, not three: the backquote inside the inner list must not end an item of the
    // outer one. The assertion also guards the back() call below, which needs a non-empty list.
    ASSERT_EQ(nested.list()->size(), 2u);
    const Value& inner = nested.list()->items().back();
    ASSERT_NE(inner.list(), nullptr);
    EXPECT_EQ(inner.list()->items().front().toInt(), 2);
}

struct JsonWriteCase {
    const char* name;
    std::function<Value()> make;
    bool pretty;
    const char* json;
};

TEST(ValueJson, WritesTheDialect) {
    const JsonWriteCase cases[] = {
        {"null", [] { return Value(); }, false, "null"},
        {"bool", [] { return Value(true); }, false, "true"},
        {"int", [] { return Value(-7); }, false, "-7"},
        {"1e6", [] { return Value(1e6); }, false, "1e+06"},
        {"3.0", [] { return Value(3.0); }, false, "3"},
        {"small", [] { return Value(0.0001234567); }, false, "0.000123457"},
        {"tiny", [] { return Value(0.00001); }, false, "1e-05"},
        {"nan", [] { return Value(std::nan("")); }, false, "null"},
        {"string", [] { return Value("a\"b\\c\nd"); }, false, "\"a\\\"b\\\\c\nd\""},
        {"int2", [] { return Value::makeInt2(1, 2); }, false, "\"[i2]1,2\""},
        {"error", [] { return Value::makeError(3, "x"); }, false, "\"[err:3]3,x\""},
        {"compact",
         [] {
             return Value(map_of({{"b", Value(list_of({Value(true)}))}, {"a", Value(1)}}));
         },
         false, "{\"a\":1,\"b\":[true]}"},
        {"pretty",
         [] {
             // Pretty output indents two spaces per level and puts no space after the colon.
             return Value(map_of({{"b", Value(list_of({Value(true)}))}, {"a", Value(1)}}));
         },
         true, "{\n  \"a\":1,\n  \"b\":[\n    true\n  ]\n}"},
        {"empty pretty", [] { return Value(ValueArray()); }, true, "[\n\n]"},
        {"empty compact", [] { return Value(ValueMap()); }, false, "{}"},
    };
    for (const JsonWriteCase& c : cases)
        EXPECT_EQ(c.make().writeJson(c.pretty, 0), c.json) << c.name;
}

// The type is checked for rejected texts too, because a container that fails midway keeps what it
// had read so far.
struct JsonReadCase {
    const char* text;
    bool ok;
    int used;
    tolk::ValueType type;
    const char* rewritten;  // compact writeJson of what was read
};

// The count includes leading blanks and comments but not trailing ones: " 3 " gives 2. On failure
// it marks where parsing stopped, so "[1,]" gives 3, the offset of the bracket. A backslash is
// dropped and the next character kept as it is, so an escaped n reads as the letter n. A string
// left open ends at the end of the text.
TEST(ValueJson, ReadsAndRejects) {
    const JsonReadCase cases[] = {
        {"1e6", true, 3, tolk::VT_DOUBLE, "1e+06"},
        {" 3 ", true, 2, tolk::VT_INT, "3"},
        {"-0.5e-1,", true, 7, tolk::VT_DOUBLE, "-0.05"},
        {"\"[i2]1,2\"", true, 9, tolk::VT_STRING, "\"[i2]1,2\""},
        {"\"a\\nb\"", true, 6, tolk::VT_STRING, "\"anb\""},
        {"\"line\nfeed\"", true, 11, tolk::VT_STRING, "\"line\nfeed\""},
        {"\"open", true, 5, tolk::VT_STRING, "\"open\""},
        {"  [ ]", true, 5, tolk::VT_LIST, "[]"},
        {"[ // note\n ]", true, 12, tolk::VT_LIST, "[]"},
        {"{ // x\n}", true, 8, tolk::VT_MAP, "{}"},
        {"[1, [2, {\"k\" : \"v\"}], null, false]", true, 34, tolk::VT_LIST,
         "[1,[2,{\"k\":\"v\"}],null,false]"},
        {"{\"k\":1,\"k\":2}", true, 13, tolk::VT_MAP, "{\"k\":2}"},
        {"{\"a\" junk : 5}", true, 14, tolk::VT_MAP, "{\"a\":5}"},
        {"// lead\ntrue", true, 12, tolk::VT_BOOL, "true"},
        {"[1,]", false, 3, tolk::VT_LIST, "[1]"},
        {"[1 2]", false, 3, tolk::VT_LIST, "[1]"},
        {"{\"a\":1", false, 6, tolk::VT_MAP, "{\"a\":1}"},
        {"{\"a", false, 2, tolk::VT_MAP, "{}"},
        {"{\"a\" 1}", false, 3, tolk::VT_MAP, "{}"},
        {"{\"a\":1,}", false, 7, tolk::VT_MAP, "{\"a\":1}"},
        {"tru", false, 0, tolk::VT_NULL, "null"},
        {"-", false, 0, tolk::VT_NULL, "null"},
        {"/x", false, 0, tolk::VT_NULL, "null"},
        {"", false, 0, tolk::VT_NULL, "null"},
        {"   ", false, 3, tolk::VT_NULL, "null"},
    };
    for (const JsonReadCase& c : cases) {
        // Starts as an integer, so a rejected scalar must visibly reset it to null.
        Value v(77);
        int used = -1;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(v.readJson(c.text, &used), c.ok) << c.text;
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(used, c.used) << c.text;
        EXPECT_EQ(v.type(), c.type) << c.text;
        EXPECT_EQ(v.writeJson(false, 0), c.rewritten) << c.text;
        // The parser reports on stdout and quotes the input from the point of failure: offset 3
        // leaves "2]" here and "]" for the row below.
        if (strcmp(c.text, "[1 2]") == 0) {
            EXPECT_EQ(out, "[json] parse error: 2]\n");
        }
        if (strcmp(c.text, "[1,]") == 0) {
            EXPECT_EQ(out, "[json] parser 'int' error: ]");
        }
    }
    Value v;
    EXPECT_FALSE(v.readJson(nullptr, nullptr));
}

// Types are not compared here, because kinds such as int2 or error come back from JSON as strings.
// Only the text has to be stable.
TEST(ValueJson, EveryKindRoundTripsCompactAndPretty) {
    for (bool pretty : {false, true}) {
        for (const auto& [name, v] : every_kind()) {
            std::string json = v.writeJson(pretty, 0);
            Value back;
            int used = -1;
            ASSERT_TRUE(back.readJson(json.c_str(), &used)) << name << ": " << json;
            EXPECT_EQ(used, static_cast<int>(json.size())) << name;
            EXPECT_EQ(back.writeJson(pretty, 0), json) << name;
        }
    }
    // Whole-number doubles come back as integers, other doubles as doubles.
    Value three, half;
    // 3.0 is written as "3", which reads as an integer. 1e6 is written as "1e+06", and its
    // exponent makes it a double again.
    ASSERT_TRUE(three.readJson(Value(3.0).writeJson().c_str()));
    ASSERT_TRUE(half.readJson(Value(1e6).writeJson().c_str()));
    EXPECT_EQ(three.type(), tolk::VT_INT);
    EXPECT_EQ(half.type(), tolk::VT_DOUBLE);
    EXPECT_EQ(half.toDouble(), 1e6);
}

TEST(ValueJson, MalformedAndHostileInputFailsWithoutCrashing) {
    // One nesting level per bracket: a recursive reader without a depth limit would exhaust the
    // stack here.
    std::string deep(100000, '[');
    std::string deep_text;
    for (int i = 0; i < 100000; ++i)
        deep_text += "{list:1}";
    Value v;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(v.readJson(deep.c_str(), nullptr));
    // The text form stops at the nesting limit: the outer lists read, the innermost are dropped.
    Value deep_list;
    EXPECT_TRUE(deep_list.read(deep_text.c_str(), nullptr));
    EXPECT_EQ(deep_list.type(), tolk::VT_LIST);

    // Every prefix and random mutations of a valid text in both forms.
    Value sample(list_of({Value(1), Value("s`t\"r"), Value(map_of({{"k", Value(2.5)}})),
                          Value::makeError(1, "e"), Value::makeInt4(1, 2, 3, 4)}));
    // The fixed seed makes every run try the same mutations, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const std::string& full : {sample.write(), sample.writeJson(true, 0)}) {
        // The bound is inclusive, so both the empty text and the complete one are tried.
        for (size_t n = 0; n <= full.size(); ++n) {
            std::string cut = full.substr(0, n);
            Value a, b;
            // Both readers get every cut, including those of the other form. The results are
            // ignored: the calls only have to return.
            a.read(cut.c_str(), nullptr);
            b.readJson(cut.c_str(), nullptr);
        }
        for (int i = 0; i < 2000; ++i) {
            std::string m = full;
            // Overwrites up to three bytes with values from 1 to 255. A zero would end the C
            // string early, and m.size() would no longer be its length.
            for (int k = 0; k < 3; ++k)
                m[rng() % m.size()] = static_cast<char>(1 + rng() % 255);
            Value a, b;
            int used = 0;
            // The compact count is checked only after a success, the JSON count also after a
            // failure, where it gives the stopping position.
            if (a.read(m.c_str(), &used)) {
                EXPECT_LE(used, static_cast<int>(m.size()));
            }
            b.readJson(m.c_str(), &used);
            EXPECT_LE(used, static_cast<int>(m.size()));
        }
    }
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
}

TEST(ValueCore, CopiesAreDeepAndOwnershipIsKept) {
    Value original(map_of({{"s", Value("text")}, {"l", Value(list_of({Value(1)}))}}));
    Value copy = original;
    ASSERT_NE(copy.map(), original.map());
    // Replaces the entry in the copy only; a shared map would change the original as well.
    copy.map()->insert_data("s", Value("other"), true);
    EXPECT_STREQ(original.map()->find("s")->str(), "text");
    // Self-copy: releasing the old content before copying would destroy the source.
    copy.copyValue(copy);
    EXPECT_STREQ(copy.map()->find("s")->str(), "other");

    char bytes[4] = {1, 2, 3, 4};
    Value address = Value::makeAddress(bytes, 4);
    Value address_copy(address);
    EXPECT_EQ(address_copy.pointer(), bytes);  // not owned, so not copied
    EXPECT_EQ(address_copy.length(), 4);

    Value s("abc");
    Value moved(std::move(s));
    // Reading the moved-from value is intended: the move must leave it null, not merely in some
    // valid state.
    EXPECT_TRUE(s.isNull());
    EXPECT_STREQ(moved.str(), "abc");

    Value f;
    // Null and empty strings are refused and leave the value null, unlike Value(""), which is an
    // empty string.
    EXPECT_FALSE(f.fastSet(nullptr));
    EXPECT_FALSE(f.fastSet(""));
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(f.fastSet("x"));
    EXPECT_STREQ(f.str(), "x");

    ValueArray items = list_of({Value(1), Value(2)});
    Value list;
    // Takes the items out of the caller's array instead of copying them, so the array is empty
    // afterwards.
    list.setArray(items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(list.list()->size(), 2u);

    ValueMap m;
    EXPECT_TRUE(m.insert_data("k", Value(1), false));
    // Without the replace flag an existing key makes the insert fail and keeps the old value.
    EXPECT_FALSE(m.insert_data("k", Value(2), false));
    EXPECT_EQ(m.find("k")->toInt(), 1);
    EXPECT_TRUE(m.insert_data("k", Value(3), true));
    EXPECT_EQ(m.find("k")->toInt(), 3);
    // Keys in unsigned byte order, shorter first on equal prefixes.
    ValueMap order = map_of({{"\xc3", Value(1)}, {"ab", Value(2)}, {"a", Value(3)}, {"B", Value(4)}});
    // The byte 0xc3 is 195 unsigned, after every ASCII letter. Compared as signed char it would be
    // -61 and come first.
    EXPECT_EQ(order.writeJson(false, 0), "{\"B\":4,\"a\":3,\"ab\":2,\"\xc3\":1}");
}

// C library number formatting and parsing follow LC_NUMERIC, so code relying on them unadjusted
// would write "2,5" or stop reading "2.5" at the point.
TEST(ValueLocale, NumbersIgnoreACommaDecimalLocale) {
    if (!build_test_locale("de_DE", "UTF-8", "de_DE.UTF-8"))
        GTEST_SKIP() << "localedef cannot build de_DE here";
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");  // the locale is really in force
    EXPECT_EQ(Value(2.5).write(), "[f]2.500000");
    EXPECT_EQ(Value(2.5).writeJson(), "2.5");
    EXPECT_EQ(Value::makeDouble2(0.5, 1).write(), "[d2]0.500000,1.000000");
    Value a, b, c;
    EXPECT_TRUE(a.read("[f]2.500000", nullptr));
    EXPECT_TRUE(b.readJson("2.5", nullptr));
    EXPECT_TRUE(c.read("[d2]0.5,1.5", nullptr));
    // The locale belongs to the whole process, so it is restored for later tests. The checks since
    // it was set are non-fatal, so this line is reached even if one fails.
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(a.toDouble(), 2.5);
    EXPECT_EQ(b.toDouble(), 2.5);
    EXPECT_EQ(c.doubles()[1], 1.5);
}

}  // namespace
