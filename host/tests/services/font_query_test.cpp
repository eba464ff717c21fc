// Font families through fontconfig, as the host answers them: the rules' order on made-up coverage, then the
// installed fonts (the CJK font of the test machine, DejaVu, a family that does not exist) directly and
// through the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "host/font_query.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;

// classify takes its coverage as a callback, so the rules can be tried without any font installed.
// The rows show the order: "BODONI MT Black" covers 汉 and is still a symbol font, since the name
// outranks the characters, and "Notes" covers 汉 too, but its beamed notes win. "Bodon" is one
// letter short of a name rule and falls through to the default.
TEST(FontQueryRules, NameRulesComeFirstThenSymbolsThenChinese) {
    const struct {
        const char* family;
        // Code points the made-up font has. An empty set leaves the name alone to decide. U+6C49
        // (汉) gives GB2312 even beside U+9FA5 (龥), while U+9FA5 alone gives Big5.
        std::set<char32_t> covered;
        int expected;
    } cases[] = {
        {"Wingdings 3", {}, host::kCharSetSymbol},
        {"BODONI MT Black", {U'\u6C49'}, host::kCharSetSymbol},
        {"MyWebdingsCopy", {U'\u6C49', U'\u9FA5'}, host::kCharSetSymbol},
        {"Notes", {U'\u266B', U'\u6C49'}, host::kCharSetSymbol},
        {"Hands", {U'\u270D', U'\u9FA5'}, host::kCharSetSymbol},
        {"Song", {U'\u6C49', U'\u9FA5'}, host::kCharSetGb2312},
        {"Ming", {U'\u9FA5'}, host::kCharSetBig5},
        {"Latin", {U'A', U'\u00E9'}, host::kCharSetDefault},
        {"Bodon", {}, host::kCharSetDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(
            host::FontQuery::classify(c.family, [&](char32_t code) { return c.covered.count(code) > 0; }),
            c.expected);
    }
}

// Results here depend on the machine's fonts, so the rows use families whose coverage is known.
TEST(FontQueryInstalled, ClassifiesInstalledFamiliesAndMissingOnes) {
    host::FontQuery fonts;
    const std::vector<std::string> families = fonts.familyNames();
    // The skip covers the whole test, including the rows that do not need the CJK font.
    if (std::find(families.begin(), families.end(), "WenQuanYi Micro Hei") == families.end())
        GTEST_SKIP() << "the CJK test font (fonts-wqy-microhei) is not installed";
    // "NoSuchFamily Wingdings" would be a symbol font by its name, so the default expected here
    // shows that a missing family is settled before the name rules. Fontconfig offers a substitute
    // for an unknown name, and that substitute's coverage must not be taken for the family's own.
    const struct {
        const char* family;
        int expected;
    } cases[] = {
        {"WenQuanYi Micro Hei", host::kCharSetGb2312},  // covers 汉 and 龥, no music or hand signs
        {"wenquanyi micro hei", host::kCharSetGb2312},  // fontconfig's names ignore case
        {"DejaVu Sans", host::kCharSetSymbol},          // a Latin font with the beamed notes
        {"NoSuchFamily Wingdings", host::kCharSetDefault},
        {"NoSuchFamily", host::kCharSetDefault},
        {"", host::kCharSetDefault},
        {"DejaVu Sans,WenQuanYi Micro Hei", host::kCharSetDefault},  // one family, never a list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(fonts.charSetOf(c.family), c.expected);
    }
}

TEST(FontQueryInstalled, ListsEachFamilyOnceSortedWithoutRegardToCase) {
    host::FontQuery fonts;
    const std::vector<std::string> families = fonts.familyNames();
    ASSERT_FALSE(families.empty());
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
    // Lower-cased names seen so far. A failed insert exposes two spellings that differ only in
    // case.
    std::set<std::string> lower;
    for (const std::string& family : families) {
        std::string key = family;
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which bytes of non-ASCII names can be where char is signed.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(lower.insert(key).second) << family << " listed twice";
        // Fontconfig separates families with commas, so a comma here would mean several names had
        // been joined into one entry.
        EXPECT_EQ(family.find(','), std::string::npos) << family;
    }
    // is_sorted accepts equal neighbours, so this check alone would let duplicates pass; the set
    // above catches those.
    EXPECT_TRUE(
        std::is_sorted(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(),
                [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
        }));
}

TEST(FontQueryChannel, AnswersFamiliesAndCharacterSetsThroughTheChannel) {
    host_test::TempDir logs;
    host::HostOptions options;
    options.log.directory = logs.path();
    options.log.systemLog = host::HostLogOptions::SystemLog::Off;
    host_test::HostChannel channel(options);

    const MethodResponse names = channel.call("getFamilyNames");
    // The kind is asserted before asList is called, and a failure prints the whole answer.
    ASSERT_TRUE(names.isSuccess() && names.value().isList()) << names.toDebugString();
    std::vector<std::string> listed;
    for (const Value& name : names.value().asList()) {
        ASSERT_TRUE(name.isString());
        listed.push_back(name.asString());
    }
    // Vector equality also compares the order, so the channel must keep the sorting of the direct
    // call.
    EXPECT_EQ(listed, host::FontQuery().familyNames());

    const bool haveCjk = std::find(listed.begin(), listed.end(), "WenQuanYi Micro Hei") != listed.end();
    const struct {
        const char* family;
        int expected;
    } cases[] = {{"WenQuanYi Micro Hei", host::kCharSetGb2312},
                 {"NoSuchFamily Wingdings", host::kCharSetDefault}};
    for (const auto& c : cases) {
        // Without the CJK font just its own row is dropped; the missing-family row still runs.
        if (!haveCjk && c.expected == host::kCharSetGb2312) continue;
        const MethodResponse answer = channel.call("getCharSet", Value(Value::Map{{"fontName", c.family}}));
        ASSERT_TRUE(answer.isSuccess()) << answer.toDebugString();
        EXPECT_EQ(answer.value(), Value(c.expected)) << c.family;
    }
}

}  // namespace
