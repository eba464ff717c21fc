/*
 * Checks the text written by the logger and by the call tracer. Logger tests send output to a
 * temporary file, or to a sink that takes its place, and compare the result with expected lines;
 * clock times and durations are matched by shape because they differ on each run. The shared
 * logger instance is replaced and restored within one test. Tracer tests pair each entry with an
 * exit, and follow the depth and the indentation that depend on this pairing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"
#include "utils/func_tracer.h"
#include "utils/logger.h"

namespace {

// Whether `text` at `pos` follows `pattern`, where '9' stands for any digit and every other character for
// itself.
bool shaped(const std::string& text, size_t pos, const std::string& pattern) {
    // Checked first so that text[pos + i] below stays inside the string.
    if (text.size() < pos + pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // isdigit is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast.
        char c = text[pos + i];
        if (pattern[i] == '9' ? !isdigit(static_cast<unsigned char>(c)) : c != pattern[i]) return false;
    }
    return true;
}

// Gives each test its own logger and temporary file, so thresholds, sinks and text do not leak
// between tests. The logger must not write after TearDown, which closes the stream it was given.
struct LoggerFixture : ::testing::Test {
    void SetUp() override {
        out = tmpfile();
        ASSERT_NE(out, nullptr);
        logger.setStream(out);
    }
    void TearDown() override { fclose(out); }
    std::string text() { return read_stream(out); }

    tolk::Logger logger;
    FILE* out = nullptr;
};

TEST_F(LoggerFixture, LineFormatMatchesTheLibraryForm) {
    logger.write("zx", tolk::TOLK_ERROR, "/src/framedeck/ffdec_probe.cpp", 42,
                 "\"can't open input file: %s\"\n", "/no/such.mp4");
    std::string got = text();
    EXPECT_TRUE(shaped(got, 0, "9999-99:99:99")) << got;
    // The stamp "9999-99:99:99" is 13 characters long, so the fixed part starts at 13. The path is
    // cut to its base name, and the number is padded on the right to four places: "42" is followed
    // by two blanks.
    EXPECT_EQ(got.substr(13), "[E][zx] ffdec_probe.cpp 42  : \"can't open input file: /no/such.mp4\"\n");
}

struct LevelCase {
    int level;
    int threshold;
    const char* expected;  // the bracketed letter, or "" when dropped
};

// LoggerFixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class LoggerLevels : public LoggerFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LoggerLevels, ClampsAndFiltersByThreshold) {
    const LevelCase& c = GetParam();
    logger.setThreshold(c.threshold);
    logger.write("t", c.level, "f.cpp", 1, "\"m\"\n");
    std::string got = text();
    if (*c.expected == '\0') {
        EXPECT_EQ(got, "");
    } else {
        EXPECT_NE(got.find(std::string("[") + c.expected + "][t] f.cpp 1   : \"m\"\n"), std::string::npos)
            << got;
    }
}

// Clamping has to come before the threshold check: level 9 is treated as 6, passes threshold 6 and
// prints "=", while threshold 2 drops it. At the low end -4 and 0 both print "-".
INSTANTIATE_TEST_SUITE_P(Table, LoggerLevels,
                         ::testing::Values(LevelCase{-4, 2, "-"}, LevelCase{0, 2, "-"}, LevelCase{1, 2, "F"},
                                           LevelCase{2, 2, "E"}, LevelCase{3, 2, ""}, LevelCase{5, 2, ""},
                                           LevelCase{6, 2, ""}, LevelCase{9, 2, ""}, LevelCase{3, 6, "W"},
                                           LevelCase{4, 6, "I"}, LevelCase{5, 6, "D"}, LevelCase{9, 6, "="}));

TEST_F(LoggerFixture, BaseNameOfSlashAndBackslashPaths) {
    logger.write("zx", 2, "C:\\work\\src\\decoder.cpp", 7, "\"a\"\n");
    logger.write("zx", 2, "/a/b\\c/mixed.cpp", 8, "\"b\"\n");
    // A null file name is written as empty text, which leaves the blanks on both sides of it next
    // to each other.
    logger.write("zx", 2, nullptr, 9, "\"c\"\n");
    std::string got = text();
    EXPECT_NE(got.find("[zx] decoder.cpp 7   : \"a\"\n"), std::string::npos) << got;
    EXPECT_NE(got.find("[zx] mixed.cpp 8   : \"b\"\n"), std::string::npos) << got;
    EXPECT_NE(got.find("[zx]  9   : \"c\"\n"), std::string::npos) << got;
}

// The limit covers the whole line, stamp and tag included. The cut must keep the newline, or the
// second message would run on from the first.
TEST_F(LoggerFixture, LongMessageIsCutTo510AndKeepsItsLineEnd) {
    std::string big(2000, 'x');
    logger.write("zx", 2, "a.cpp", 1, "\"%s\"\n", big.c_str());
    logger.write("zx", 2, "a.cpp", 2, "\"short\"\n");
    std::string got = text();
    size_t first_end = got.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    // find() gives the index of the newline, so adding one counts the newline itself.
    EXPECT_EQ(first_end + 1, 510u);
    EXPECT_NE(got.find("a.cpp 2   : \"short\"\n", first_end), std::string::npos);
}

TEST_F(LoggerFixture, SinkGetsEveryLevelWithTheFullFile) {
    struct Got {
        std::string tag, file, msg;
        int level, line;
    };
    std::vector<Got> got;
    logger.setSink([&](const char* tag, int level, const char* file, int line, const char* msg) {
        // Copies the texts into strings, so the checks below do not depend on the pointers staying
        // valid after the callback returns.
        got.push_back({tag, file, msg, level, line});
    });
    logger.write("dec_3", 5, "/x/y/z.cpp", 12, "\"seek %d\"\n", 4);
    logger.write("dec_3", 11, "/x/y/z.cpp", 13, "\"big\"\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].tag, "dec_3");
    EXPECT_EQ(got[0].level, 5);
    EXPECT_EQ(got[0].file, "/x/y/z.cpp");
    EXPECT_EQ(got[0].line, 12);
    EXPECT_EQ(got[0].msg, "\"seek 4\"\n");
    // The sink gets the clamped level, 6 for 11, not the number passed in.
    EXPECT_EQ(got[1].level, 6);
    EXPECT_EQ(text(), "");  // a sink replaces the stream
    logger.setSink(nullptr);
    // Without a sink the threshold applies again and drops level 5, the same level the sink
    // received above.
    logger.write("zx", 5, "z.cpp", 1, "\"dropped\"\n");
    EXPECT_EQ(text(), "");
}

TEST(LoggerInstance, DefaultIsSharedAndReplaceable) {
    tolk::Logger* first = tolk::Logger::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, tolk::Logger::instance());
    EXPECT_EQ(first->threshold(), 2);
    tolk::Logger other;
    EXPECT_EQ(tolk::Logger::instance(&other), &other);
    EXPECT_EQ(tolk::Logger::instance(), &other);
    // other is a local object, so the shared pointer must be set back before the test ends. The
    // macro calls below also rely on the first logger and its threshold of 2.
    tolk::Logger::instance(first);
    EXPECT_EQ(tolk::Logger::instance(), first);

    ::testing::internal::CaptureStderr();
    TOLK_LOG("zx", tolk::TOLK_ERROR, "\"to stderr %s\"\n", "ok");
    TOLK_LOG("zx", tolk::TOLK_DEBUG, "\"not shown\"\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    // The source line number is left out of the expected text, so edits above the macro call do
    // not break the check.
    EXPECT_NE(err.find("[E][zx] tolk_logger_test.cpp "), std::string::npos) << err;
    EXPECT_NE(err.find(": \"to stderr ok\"\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("not shown"), std::string::npos);
}

// While tracing is off, entry returns 0 as its start time and the depth stays 0; the matching exit
// must accept that 0 and print nothing.
TEST(FuncTracer, OffPrintsNothing) {
    tolk::Func_Tracer tracer;
    FILE* out = tmpfile();
    tracer.setStream(out);
    EXPECT_EQ(tracer.deep_in(1, "seek", "a.cpp", 3, nullptr), 0);
    tracer.deep_out(1, 3, 0);
    EXPECT_EQ(tracer.depth(), 0u);
    EXPECT_EQ(read_stream(out), "");
    fclose(out);
}

// One level of indentation takes 4 characters, so 40 levels fill the 160 allowed. Scope 40 still
// fits exactly, while scope 41 has its indentation cut there and marked with "..".
TEST(FuncTracer, IndentsByDepthAndCapsAt160) {
    tolk::Func_Tracer tracer;
    FILE* out = tmpfile();
    tracer.setStream(out);
    tracer.setEnabled(true);
    std::vector<int64_t> starts;
    for (int i = 0; i < 42; ++i)
        starts.push_back(tracer.deep_in(77, "add_worker", "s.cpp", i, "del wk"));
    EXPECT_GT(starts[0], 0);
    EXPECT_EQ(tracer.depth(), 42u);
    // Scopes close in reverse order, each with the start time its own entry returned.
    for (int i = 41; i >= 0; --i)
        tracer.deep_out(77, i, starts[i]);
    EXPECT_EQ(tracer.depth(), 0u);
    std::string got = read_stream(out);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < got.size()) {
        size_t end = got.find('\n', pos);
        lines.push_back(got.substr(pos, end - pos));
        pos = end + 1;
    }
    // 42 entry lines come first, then 42 exit lines from the innermost scope outwards: lines[42]
    // closes scope 41 and lines[83] closes scope 0.
    ASSERT_EQ(lines.size(), 84u);
    // "%-6d %8s": thread number in six places, a blank, the time in eight.
    EXPECT_TRUE(shaped(lines[0], 0, "77     99:99:99")) << lines[0];
    // Six places, a blank and eight for the time make 15 characters, so the indentation starts at
    // 15.
    EXPECT_EQ(lines[0].substr(15), "|__[0]add_worker s.cpp del wk");
    EXPECT_EQ(lines[2].substr(15), "|   |   |__[2]add_worker s.cpp del wk");
    std::string indent160;
    for (int i = 0; i < 40; ++i)
        indent160 += "|   ";
    EXPECT_EQ(lines[40].substr(15), indent160 + "|__[40]add_worker s.cpp del wk");
    EXPECT_EQ(lines[41].substr(15), indent160 + "..|__[41]add_worker s.cpp del wk");
    // The exit line of a scope carries the indentation of its entry line.
    std::string exit41 = lines[42].substr(15 + 160);
    EXPECT_EQ(exit41.substr(0, 12), "..|__[41]@ (") << exit41;
    // "9.999us)" has eight characters, so only the tail of the line is matched and the duration
    // may have more digits in front.
    EXPECT_TRUE(shaped(exit41, exit41.size() - 8, "9.999us)")) << exit41;
    EXPECT_EQ(lines[83].substr(15, 8), "|__[0]@ ");
    fclose(out);
}

TEST(FuncTracer, ScopeCellWritesEntryAndExit) {
    tolk::Func_Tracer tracer;
    FILE* out = tmpfile();
    tracer.setStream(out);
    tracer.setEnabled(true);
    {
        // The constructor makes the entry and the destructor the exit, so the inner block sets the
        // traced scope and the depth is back at 0 after it.
        tolk::TCell cell(&tracer, 5, "open_filter", "f.cpp", 10, nullptr);
        EXPECT_EQ(tracer.depth(), 1u);
    }
    EXPECT_EQ(tracer.depth(), 0u);
    std::string got = read_stream(out);
    // The number in brackets is the line argument. A null text adds nothing, but the blank after
    // the file name remains.
    EXPECT_NE(got.find("|__[10]open_filter f.cpp \n"), std::string::npos) << got;
    EXPECT_NE(got.find("|__[10]@ ("), std::string::npos) << got;
    fclose(out);
}

}  // namespace
