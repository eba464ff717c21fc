/*
 * Runs the logger through its public calls and compares the exact text or hook arguments that come
 * out. Messages enter either through the methods of the default Logger or through nb_log, whose
 * numeric levels are mapped first, and they are observed on captured stdout, in a scoped recorder
 * or in a C hook. The default logger is shared by the whole process, so the fixture saves and
 * restores it around each test.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/logger.h"
#include "graphics/logger_std.h"
#include "graphics/nb_log_api.h"
#include "recording_logger.h"

namespace {

// Returns what fn wrote to stdout.
std::string CaptureStdout(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    // Text still in stdio's buffer must reach the redirected stdout before the capture ends.
    // Captures of stdout cannot nest, so fn must not start one itself.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Restores the default logger after tests that install hooks.
class LoggerTest : public testing::Test {
  protected:
    void SetUp() override { previous_ = Logger::default_logger(); }
    // Without this, the null handler set at the end of the hook test would leave later tests with
    // a silent default logger. The fixture only holds the pointer and does not delete it.
    void TearDown() override { Logger::SetDefaultLogger(previous_); }
    Logger* previous_ = nullptr;
};

TEST_F(LoggerTest, StdLoggerWritesLevelLetterNameAndMessage) {
    LoggerStd logger("Nimbic");
    struct Case {
        Logger::Level level;
        const char* line;
    } cases[] = {
        {Logger::Level::Debug, "D:[Nimbic] x=5\n"},        {Logger::Level::Info, "I:[Nimbic] x=5\n"},
        {Logger::Level::Warn, "W:[Nimbic] x=5\n"},         {Logger::Level::Error, "E:[Nimbic] x=5\n"},
        {static_cast<Logger::Level>(7), "[Nimbic] x=5\n"},
    };
    for (const Case& c : cases) {
        const std::string out = CaptureStdout([&] {
            switch (c.level) {
                case Logger::Level::Debug:
                    logger.Debug("x=%d", 5);
                    break;
                case Logger::Level::Info:
                    logger.Info("x=%d", 5);
                    break;
                case Logger::Level::Warn:
                    logger.Warn("x=%d", 5);
                    break;
                case Logger::Level::Error:
                    logger.Error("x=%d", 5);
                    break;
                default:
                    // Log takes the text as it stands, so the name is written here by hand, while
                    // Debug, Info, Warn and Error put it in front themselves. Level 7 matches no
                    // enumerator and gets no letter.
                    logger.Log(c.level, "[Nimbic] x=5");
                    break;
            }
        });
        EXPECT_EQ(out, c.line);
    }
}

TEST_F(LoggerTest, DefaultLoggerIsStdNamedNimbicAndNbLogMapsLevels) {
    ASSERT_NE(dynamic_cast<LoggerStd*>(Logger::default_logger()), nullptr);
    EXPECT_EQ(Logger::default_logger()->name(), "Nimbic");
    EXPECT_EQ(CaptureStdout([] { nb_log(10, "x=%d", 5); }), "E:[Nimbic] x=5\n");
    EXPECT_EQ(CaptureStdout([] { nb_log(20, "w"); }), "W:[Nimbic] w\n");
    EXPECT_EQ(CaptureStdout([] { nb_log(30, "i"); }), "I:[Nimbic] i\n");
    EXPECT_EQ(CaptureStdout([] { nb_log(40, "d"); }), "D:[Nimbic] d\n");
    // Only the exact values 10, 20, 30 and 40 are printed: 25 is dropped, not rounded to a
    // neighbour.
    for (int level : {0, 1, 25, 50, -10}) {
        EXPECT_EQ(CaptureStdout([&] { nb_log(level, "x=%d", 5); }), "") << level;
    }
}

TEST_F(LoggerTest, LongMessagesAreCutToTheBuffer) {
    const std::string long_text(10000, 'a');
    {
        ScopedRecordingLogger rec;
        Logger::default_logger()->Info("%s", long_text.c_str());
        const auto lines = rec->lines();
        ASSERT_EQ(lines.size(), 1u);
        // The limit covers the name as well as the message, less one byte for the terminator.
        EXPECT_EQ(lines[0].second.size(), Logger::kBufferSize - 1);
        EXPECT_EQ(lines[0].second.substr(0, 10), "[Nimbic] a");
    }
    const std::string out = CaptureStdout([&] { nb_log(10, "%s", long_text.c_str()); });
    // The level letter with its colon (2) and the newline (1) come on top of the cut text, so even
    // a cut line ends properly.
    EXPECT_EQ(out.size(), 2 + (Logger::kBufferSize - 1) + 1);
    EXPECT_EQ(out.substr(0, 12), "E:[Nimbic] a");
}

TEST_F(LoggerTest, ConcurrentLinesStayWhole) {
    ScopedRecordingLogger rec;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Logger::default_logger()->Info("thread %d line %d", t, i);
        });
    }
    // All writers must finish before the count: 4 threads of 200 messages give 800 lines. Their
    // order is left unchecked.
    for (auto& t : threads)
        t.join();
    const auto lines = rec->lines();
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines)
        EXPECT_EQ(line.second.rfind("[Nimbic] thread ", 0), 0u) << line.second;
}

// Gives the tests a variadic way into the va_list form of Log, so that a level outside the enum
// can be sent with arguments.
void LogAt(Logger* logger, Logger::Level level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    logger->Log(level, fmt, args);
    va_end(args);
}

// The strings are copies, since the handler's format and arguments need not outlive the call; user
// stays a pointer because its identity is what gets compared.
struct HookCall {
    int level;
    std::string fmt;
    std::string text;
    void* user;
};

// The hook is a plain function pointer and cannot capture, so calls land in globals, one list per
// handler to show which one was reached.
std::vector<HookCall> g_first_calls;
std::vector<HookCall> g_second_calls;

void Record(std::vector<HookCall>* calls, int level, const char* fmt, va_list args, void* user) {
    char text[256];
    // This uses up args, so the text can be formatted just once per call; anything over 255
    // characters is cut.
    vsnprintf(text, sizeof(text), fmt, args);
    calls->push_back(HookCall{level, fmt, text, user});
}

void FirstHandler(int level, const char* fmt, va_list args, void* user) {
    Record(&g_first_calls, level, fmt, args, user);
}

void SecondHandler(int level, const char* fmt, va_list args, void* user) {
    Record(&g_second_calls, level, fmt, args, user);
}

TEST_F(LoggerTest, HookReceivesRawFormatMappedLevelAndUser) {
    g_first_calls.clear();
    g_second_calls.clear();
    int user_a = 0;
    int user_b = 0;
    EXPECT_NE(nb_set_log_handle(&FirstHandler, &user_a), nullptr);
    const std::string out = CaptureStdout([] {
        Logger* logger = Logger::default_logger();
        logger->Debug("d%d", 1);
        logger->Info("i%d", 2);
        logger->Warn("f%d", 3);
        logger->Error("e%d", 4);
        LogAt(logger, static_cast<Logger::Level>(9), "o%d", 6);
        nb_log(20, "n%d", 5);
        nb_log(25, "ignored");
    });
    EXPECT_EQ(out, "");  // the hook formats and prints nothing itself
    // Four level methods, LogAt and nb_log(20) make six; nb_log(25) is dropped before it reaches
    // the hook.
    ASSERT_EQ(g_first_calls.size(), 6u);
    const HookCall expected[] = {{40, "d%d", "d1", &user_a},
                                 {30, "i%d", "i2", &user_a},
                                 {20, "f%d", "f3", &user_a},
                                 {10, "e%d", "e4", &user_a}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_first_calls[i].level, expected[i].level);
        EXPECT_EQ(g_first_calls[i].fmt, expected[i].fmt);
        EXPECT_EQ(g_first_calls[i].text, expected[i].text);
        EXPECT_EQ(g_first_calls[i].user, expected[i].user);
    }
    EXPECT_EQ(g_first_calls[4].level, 40);  // an unknown internal level goes out as Debug
    EXPECT_EQ(g_first_calls[5].level, 20);
    EXPECT_EQ(g_first_calls[5].text, "n5");

    // A second hook takes every later message; the first hears nothing more.
    nb_set_log_handle(&SecondHandler, &user_b);
    Logger::default_logger()->Warn("again");
    EXPECT_EQ(g_first_calls.size(), 6u);
    ASSERT_EQ(g_second_calls.size(), 1u);
    EXPECT_EQ(g_second_calls[0].user, &user_b);

    // A null handler silences the media core.
    nb_set_log_handle(nullptr, nullptr);
    // Neither path falls back to stdout once the handler is null, and the counts below show that
    // the earlier hooks stay unhooked.
    EXPECT_EQ(CaptureStdout([] {
                  Logger::default_logger()->Error("silent");
                  nb_log(10, "silent");
              }),
              "");
    EXPECT_EQ(g_first_calls.size(), 6u);
    EXPECT_EQ(g_second_calls.size(), 1u);
}

}  // namespace
