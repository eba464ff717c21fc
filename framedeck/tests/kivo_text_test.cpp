/*
 * Exercises the path, file, string and encoding helpers, mostly through tables of inputs and
 * expected results. Some tests change state the whole process shares, such as TMPDIR and the
 * numeric locale, and put it back before they end so that later tests are unaffected. The encoding
 * tests share one text held as both UTF-8 and GBK bytes, and also check that conversions leave the
 * locale alone and agree across threads.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "locale_helper.h"
#include "utils/fs_utils.h"
#include "utils/kivo_encoding.h"
#include "utils/kivo_string.h"

namespace {

namespace stdfs = std::filesystem;

TEST(FsPaths, SeparatorRunsBecomeOneSlash) {
    struct Case {
        // These are std::string rather than char pointers so that the last case can carry an
        // embedded NUL: its four bytes are cut at the NUL, leaving "a".
        std::string in, out;
    };
    const Case cases[] = {
        {"a\\\\b//c", "a/b/c"},
        {"\\/\\//", "/"},
        {"", ""},
        {"/usr/lib", "/usr/lib"},
        {"C:\\x\\y.mp4", "C:/x/y.mp4"},
        {std::string("a\0/b", 4), "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs::to_native_filepath(c.in), c.out) << c.in;
}

TEST(FsPaths, TemporaryFolderFollowsTmpdir) {
    const char* saved = getenv("TMPDIR");
    // Copied because setenv and unsetenv may invalidate the pointer from getenv; after the loop,
    // saved only tells whether the variable was set.
    std::string keep = saved ? saved : "";
    struct Case {
        const char* value;  // null: unset
        const char* expected;
    };
    // Unset and empty both fall back to /tmp. A set value has its separator runs collapsed but
    // keeps its trailing slash.
    for (Case c : {Case{nullptr, "/tmp"}, Case{"", "/tmp"}, Case{"//var\\\\tmp/", "/var/tmp/"}}) {
        if (c.value) {
            setenv("TMPDIR", c.value, 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(fs::tmp_dir(), c.expected);
    }
    if (saved) {
        setenv("TMPDIR", keep.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST(FsFiles, FoldersRenameStatAndTrimmedOpen) {
    stdfs::path root = stdfs::temp_directory_path() / ("fd-fs-" + std::to_string(getpid()));
    stdfs::remove_all(root);
    ASSERT_TRUE(fs::make_dir(root.c_str(), 0755));
    EXPECT_TRUE(fs::make_dir(root.c_str(), 0755));  // exists already
    EXPECT_TRUE(fs::is_dir_exist(root.c_str()));
    // Only the last path level is created, so a missing parent makes the call fail, and the next
    // check confirms that the parent was not left behind.
    EXPECT_FALSE(fs::make_dir((root / "no" / "parent").c_str(), 0755));
    EXPECT_FALSE(fs::is_dir_exist((root / "no").c_str()));

    stdfs::path file = root / "a.txt";
    std::ofstream(file) << "hello";
    EXPECT_FALSE(fs::is_dir_exist(file.c_str()));
    struct stat st {};
    ASSERT_TRUE(fs::kivo_file_stat(file.c_str(), &st));
    EXPECT_EQ(st.st_size, 5);
    EXPECT_FALSE(fs::kivo_file_stat((root / "missing").c_str(), &st));

    // Quotes, blanks and line ends around a path are dropped before opening. Asking for 8 bytes
    // and getting 5 shows that the whole of "hello" was read.
    for (std::string wrapped : {"\"" + file.string() + "\"", " \t" + file.string() + "\r\n", file.string()}) {
        FILE* f = fs::kivo_fopen(wrapped.c_str(), "rb");
        ASSERT_NE(f, nullptr) << wrapped;
        char buf[8] = {};
        EXPECT_EQ(fread(buf, 1, sizeof(buf), f), 5u);
        fclose(f);
    }
    EXPECT_EQ(fs::kivo_fopen((root / "missing").c_str(), "rb"), nullptr);

    EXPECT_EQ(fs::kivo_rename(file.c_str(), (root / "b.txt").c_str()), 0);
    // The first rename already moved a.txt away, so repeating it from the same source must report
    // failure.
    EXPECT_EQ(fs::kivo_rename(file.c_str(), (root / "c.txt").c_str()), -1);
    stdfs::remove_all(root);
}

// trim_end keeps the first character even when it is blank, so two spaces leave one, while trim
// leaves nothing. Vertical tab and form feed do not count as blanks.
TEST(KivoText, TrimVariants) {
    struct Case {
        const char* in;
        const char* end;    // trim_end
        const char* both;   // trim
        const char* begin;  // trim_begin
    };
    const Case cases[] = {
        {"  ", " ", "", ""},
        {"a", "a", "a", "a"},
        {" \t x \r\n", " \t x", "x", "x \r\n"},
        {"", "", "", ""},
        {"\vab\f", "\vab\f", "\vab\f", "\vab\f"},
    };
    for (const Case& c : cases) {
        // Each call gets its own writable copy, so neither result depends on what the other call
        // did to its buffer.
        std::string a = c.in, b = c.in;
        EXPECT_STREQ(kivo::trim_end(a.data()), c.end) << c.in;
        EXPECT_STREQ(kivo::trim(b.data()), c.both) << c.in;
        EXPECT_STREQ(kivo::trim_begin(static_cast<const char*>(c.in)), c.begin) << c.in;
    }
    // The second argument is a set of characters, not a substring: with "xy", "xyaxy" loses both
    // leading characters and stops at the a. An empty set strips nothing, and trim_end2 again
    // keeps the first character, so "xxx" becomes "x".
    struct SetCase {
        const char* in;
        const char* set;
        const char* begin2;
        const char* end2;
    };
    const SetCase set_cases[] = {
        {"xyaxy", "xy", "axy", "xya"},
        {"xxx", "x", "", "x"},
        {"abc", "", "abc", "abc"},
        {"", "x", "", ""},
        {"\"/a b\"\n", "\"\n", "/a b\"\n", "\"/a b"},
    };
    for (const SetCase& c : set_cases) {
        std::string a = c.in, b = c.in;
        EXPECT_STREQ(kivo::trim_begin2(a.data(), c.set), c.begin2) << c.in;
        EXPECT_STREQ(kivo::trim_end2(b.data(), c.set), c.end2) << c.in;
    }
    EXPECT_EQ(kivo::trim(nullptr), nullptr);
}

TEST(KivoText, PrefixSuffixAndCase) {
    struct Case {
        const char* text;
        const char* part;
        bool match_case;
        bool begins, ends;
    };
    // A part longer than the text never matches, while an empty part matches at both ends.
    const Case cases[] = {
        {"Movie.MP4", "movie", false, true, false}, {"Movie.MP4", "movie", true, false, false},
        {"Movie.MP4", ".mp4", false, false, true},  {"Movie.MP4", ".mp4", true, false, false},
        {"ab", "abc", false, false, false},         {"abc", "", true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kivo::begin_width(c.text, c.part, c.match_case), c.begins) << c.text << " " << c.part;
        EXPECT_EQ(kivo::end_width(c.text, c.part, c.match_case), c.ends) << c.text << " " << c.part;
    }
    EXPECT_FALSE(kivo::begin_width(nullptr, "a", true));
    EXPECT_FALSE(kivo::end_width("a", nullptr, true));
    std::string s = "MiXeD 1";
    EXPECT_STREQ(kivo::str_to_lower(s.data()), "mixed 1");
    EXPECT_STREQ(kivo::str_to_upper(s.data()), "MIXED 1");
}

// str_replace_all looks again at text it has already replaced, so "aaaa" with "aa" to "a" shrinks
// through "aaa" and "aa" to "a". The distinct form replaces each original match once and gives
// "aa". Replacing "." with ".." must still finish, with one doubling, in both, and an empty search
// text changes nothing.
TEST(KivoText, ReplaceFormatAndRandom) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* all;
        const char* distinct;
    };
    const Case cases[] = {
        {"aaaa", "aa", "a", "a", "aa"},  {"a.b.c", ".", "::", "a::b::c", "a::b::c"},
        {"abc", "", "x", "abc", "abc"},  {"a.b", ".", "..", "a..b", "a..b"},
        {"xyz", "q", "r", "xyz", "xyz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kivo::str_replace_all(c.text, c.from, c.to), c.all) << c.text;
        EXPECT_EQ(kivo::str_replace_all_distinct(c.text, c.from, c.to), c.distinct) << c.text;
    }

    // 2.25 is exact in binary, so the tie rounds to the even digit, 2.2, and is then zero-padded
    // to five characters.
    EXPECT_EQ(kivo::str_format("%d-%s-%05.1f", 7, "x", 2.25), "7-x-002.2");
    // Long output must come back whole, not cut at a fixed buffer size.
    EXPECT_EQ(kivo::str_format("%s", std::string(5000, 'z').c_str()).size(), 5000u);
    EXPECT_EQ(kivo::str_format("%s", ""), "");

    EXPECT_EQ(kivo::rand_str(0), "");
    EXPECT_EQ(kivo::rand_str(-3), "");
    std::string r1 = kivo::rand_str(24), r2 = kivo::rand_str(24);
    EXPECT_EQ(r1.size(), 24u);
    EXPECT_NE(r1, r2);  // the call counter changes the seed within one second
    for (char c : r1 + r2)
        EXPECT_NE(strchr(kivo::g_ascii, c), nullptr) << c;
    EXPECT_EQ(strlen(kivo::g_ascii), 62u);
}

TEST(KivoText, FormatIgnoresACommaDecimalLocale) {
    // Must run before setlocale, since it points LOCPATH at the folder holding the built locale.
    if (!build_test_locale("de_DE", "UTF-8", "de_DE.UTF-8"))
        GTEST_SKIP() << "localedef cannot build de_DE here";
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Plain printf would write "2,000000" under this locale. The result is stored first so that
    // the "C" setting is back before the comparison.
    std::string got = kivo::str_format("atempo=%lf", 2.0);
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(got, "atempo=2.000000");
}

// The same text takes 9 bytes here and 7 in GBK: each Chinese character needs three bytes in UTF-8
// and two in GBK, while " ok" is identical in both.
const std::string kUtf8 = "\xe4\xb8\xad\xe6\x96\x87 ok";  // "中文 ok"
const std::string kGbk = "\xd6\xd0\xce\xc4 ok";

TEST(KivoEncoding, GbkAndUtf8ConvertBothWays) {
    EXPECT_EQ(kivo::UTF8ToGBK(kUtf8), kGbk);
    EXPECT_EQ(kivo::GBKToUTF8(kGbk), kUtf8);
    bool ok = false;
    // The flag names the byte encoding: true for UTF-8, false for GBK. The wide string is the
    // common middle form for both directions.
    EXPECT_EQ(kivo::multiByte2WideChar(kUtf8, true, &ok), L"\u4e2d\u6587 ok");
    EXPECT_TRUE(ok);
    EXPECT_EQ(kivo::wideChar2MultiByte(L"\u4e2d\u6587 ok", false, &ok), kGbk);
    EXPECT_TRUE(ok);
    EXPECT_EQ(kivo::Unicode2ACSII(L"\u4e2d\u6587 ok", true), kUtf8);
    EXPECT_EQ(kivo::ASCII2Unicode(kGbk.c_str(), false), L"\u4e2d\u6587 ok");
}

TEST(KivoEncoding, EmptyAndInvalidInput) {
    const char* locale_before = setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    std::string before = locale_before ? locale_before : "";
    bool ok = false;
    EXPECT_EQ(kivo::multiByte2WideChar("", true, &ok), L"");
    // Empty input gives an empty result too, so only ok separates it from a failed conversion.
    EXPECT_TRUE(ok);
    EXPECT_EQ(kivo::wideChar2MultiByte(L"", false, &ok), "");
    EXPECT_TRUE(ok);

    struct Case {
        std::string bytes;
        bool utf8;
    };
    // In turn: bytes that cannot occur in UTF-8, a three-byte sequence missing its last byte, and
    // a GBK lead byte with nothing after it. One bad sequence empties the whole result, so even
    // the valid "ab" is not returned.
    for (const Case& c : {Case{"\xff\xfe", true}, Case{"ab\xe4\xb8", true}, Case{"\x81", false}}) {
        ::testing::internal::CaptureStdout();
        std::wstring w = kivo::multiByte2WideChar(c.bytes, c.utf8, &ok);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can not Transfer!!!\n");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(w.empty());
    }
    // A character GBK cannot hold.
    ::testing::internal::CaptureStdout();
    // This call has no ok argument, so failure shows only as the empty string and the printed
    // line.
    EXPECT_EQ(kivo::UTF8ToGBK("\xf0\x9f\x98\x80"), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can not Transfer!!!\n");
    EXPECT_EQ(kivo::Unicode2ACSII(nullptr, true), "");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);  // the process locale was never touched
}

// Six threads convert in both directions 300 times each. Workers only bump an atomic counter, and
// the verdict is read after every join, when no thread can still change it.
TEST(KivoEncoding, ConcurrentConversionsAgree) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                if (kivo::UTF8ToGBK(kUtf8) != kGbk || kivo::GBKToUTF8(kGbk) != kUtf8) ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
