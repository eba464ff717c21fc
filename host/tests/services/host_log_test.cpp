// The host's log as the UI writes to it with "writeLog": the folder under the user's state home, one line per
// call in the newest daily file with the level's prefix, the localized date and time, a tab and the content
// unchanged, refused calls writing nothing, and calls kept in their order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/host_log.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;

// The text of the most recently written file in the folder; empty when there is none.
std::string newestLogText(const std::filesystem::path& folder) {
    std::filesystem::path newest;
    std::filesystem::file_time_type newestTime{};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".log") continue;
        if (newest.empty() || entry.last_write_time() >= newestTime) {
            newest = entry.path();
            newestTime = entry.last_write_time();
        }
    }
    if (newest.empty()) return {};
    std::ifstream file(newest, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Whether text has the shape: '#' one or more digits, '@' an 'A' or a 'P', ' ' a space or the narrow no-break
// space ICU puts before AM/PM, anything else itself.
bool hasShape(std::string_view text, std::string_view shape) {
    std::size_t at = 0;
    for (char expected : shape) {
        if (expected == '#') {
            const std::size_t start = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            if (at == start) return false;
        } else if (expected == '@') {
            if (at >= text.size() || (text[at] != 'A' && text[at] != 'P')) return false;
            ++at;
        } else if (expected == ' ' && text.substr(at, 3) == "\xE2\x80\xAF") {
            at += 3;
        } else {
            if (at >= text.size() || text[at] != expected) return false;
            ++at;
        }
    }
    return at == text.size();
}

// The message of the line that ends with `ending` (which holds the tab and the line break): the line without
// the file logger's own "[date time] " stamp and without its line break; empty when there is no such line.
std::string messageEndingWith(const std::string& text, const std::string& ending) {
    const std::size_t end = text.find(ending);
    if (end == std::string::npos) return {};
    const std::size_t newline = text.rfind('\n', end);
    const std::string line = text.substr(newline == std::string::npos ? 0 : newline + 1);
    const std::size_t stamp = line.find("] ");
    if (line.empty() || line[0] != '[' || stamp == std::string::npos) return {};
    return line.substr(stamp + 2, line.find('\n') - stamp - 2);
}

// The date and time of a log line: between the level prefix and the tab.
std::string timeOf(const std::string& line, std::string_view prefix) {
    if (line.rfind(prefix, 0) != 0) return {};
    const std::size_t tab = line.find('\t', prefix.size());
    return line.substr(prefix.size(), tab == std::string::npos ? std::string::npos : tab - prefix.size());
}

Value logCall(Value level, Value content) {
    return Value(Value::Map{{"level", std::move(level)}, {"content", std::move(content)}});
}

// The user's state home is a private folder; the log goes where the program would put it.
class HostLogChannel : public ::testing::Test {
  protected:
    static host::HostOptions options(const std::filesystem::path& home) {
        setenv("HOME", (home / "home").c_str(), 1);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        host::HostOptions options;
        options.log.directory = host::HostLog::defaultDirectory();
        options.log.locale = "en_US";
        return options;
    }

    std::filesystem::path folder() const { return home_.path() / "state" / "Cutloom" / "logs"; }

    host_test::TempDir home_;
    host_test::HostChannel channel_{options(home_.path())};
};

TEST_F(HostLogChannel, EachCallIsOneLineWithPrefixLocalTimeTabAndTheContentUnchanged) {
    EXPECT_EQ(channel_.plugin().log().directory(), folder());
    ASSERT_TRUE(channel_.plugin().log().hasFile());
    const MethodResponse response = channel_.call("writeLog", logCall(4, "clip\topened"));
    ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    EXPECT_TRUE(response.value().isNull());

    // en_US: short date "1/2/24", medium time "3:04:05 PM".
    const std::string text = newestLogText(folder());
    const std::string message = messageEndingWith(text, "\tclip\topened\n");
    EXPECT_EQ(message.rfind("INFO: ", 0), 0u) << text;
    EXPECT_TRUE(hasShape(timeOf(message, "INFO: "), "#/#/#, #:#:# @M")) << message;
}

TEST_F(HostLogChannel, EveryLevelGetsItsPrefixAndUnknownLevelsNameTheirNumber) {
    const struct {
        std::int64_t level;
        const char* prefix;
    } levels[] = {{1, "FATAL: "},
                  {2, "ERROR: "},
                  {3, "WARN: "},
                  {4, "INFO: "},
                  {5, "DEBUG: "},
                  {0, "UNKNOWN LEVEL 0: "},
                  {9, "UNKNOWN LEVEL 9: "},
                  {-7, "UNKNOWN LEVEL -7: "}};
    for (const auto& entry : levels) {
        const MethodResponse response =
            channel_.call("writeLog", logCall(entry.level, "level " + std::to_string(entry.level)));
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    }
    const std::string text = newestLogText(folder());
    for (const auto& entry : levels) {
        const std::string message = messageEndingWith(text, "\tlevel " + std::to_string(entry.level) + "\n");
        EXPECT_EQ(message.rfind(entry.prefix, 0), 0u) << entry.prefix << "\n" << text;
        EXPECT_TRUE(hasShape(timeOf(message, entry.prefix), "#/#/#, #:#:# @M")) << message;
    }
}

TEST_F(HostLogChannel, RefusedCallsWriteNothingAndLineBreaksInTheContentStay) {
    ASSERT_TRUE(channel_.call("writeLog", logCall(4, "first")).isSuccess());
    const std::string before = newestLogText(folder());
    const MethodResponse refused = channel_.call("writeLog", logCall("4", "must not appear"));
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.errorCode(), "ARG_ERROR");
    EXPECT_EQ(newestLogText(folder()), before);

    ASSERT_TRUE(channel_.call("writeLog", logCall(2, "line one\nline two\ttabbed")).isSuccess());
    EXPECT_NE(newestLogText(folder()).find("\tline one\nline two\ttabbed\n"), std::string::npos);
}

TEST_F(HostLogChannel, CallsSentInARowAreWrittenInTheirOrder) {
    constexpr int kCalls = 200;
    int answered = 0;
    ASSERT_TRUE(channel_.run([&] {
        for (int i = 0; i < kCalls; ++i) {
            channel_.ui().invokeMethod("writeLog", logCall(4, "call " + std::to_string(i)),
                                       [&](const MethodResponse& response) {
                                           EXPECT_TRUE(response.isSuccess());
                                           if (++answered == kCalls) channel_.finish();
                                       });
        }
    }));
    const std::string text = newestLogText(folder());
    std::size_t position = 0;
    for (int i = 0; i < kCalls; ++i) {
        const std::size_t found = text.find("\tcall " + std::to_string(i) + "\n", position);
        ASSERT_NE(found, std::string::npos) << "call " << i << " missing or out of order";
        position = found;
    }
}

TEST(HostLogSetUp, StateHomeDecidesTheFolderAndOnlyAnAbsoluteOneCounts) {
    host_test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_STATE_HOME", (home.path() / "state").c_str(), 1);
    EXPECT_EQ(host::HostLog::defaultDirectory(), home.path() / "state" / "Cutloom" / "logs");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(host::HostLog::defaultDirectory(), home.path() / ".local" / "state" / "Cutloom" / "logs");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(host::HostLog::defaultDirectory(), home.path() / ".local" / "state" / "Cutloom" / "logs");
}

TEST(HostLogSetUp, AFolderThatCannotBeMadeLeavesTheFileOutButWritingStillWorks) {
    host_test::TempDir home;
    const std::filesystem::path blocker = home.path() / "file";
    std::ofstream(blocker) << "x";
    host::HostLog log({blocker / "logs", "en_US", host::HostLogOptions::SystemLog::On});
    EXPECT_FALSE(log.hasFile());
    log.write(2, "goes to the system log only");  // must not throw or crash
}

TEST(HostLogSetUp, DateAndTimeFollowTheLocale) {
    host_test::TempDir home;
    const auto noon = std::chrono::system_clock::now();
    host::HostLog chinese({home.path() / "zh", "zh_CN", host::HostLogOptions::SystemLog::Off});
    host::HostLog german({home.path() / "de", "de_DE.UTF-8", host::HostLogOptions::SystemLog::Off});
    // zh_CN short date "2024/1/2", medium time "15:04:05"; de_DE "02.01.24, 15:04:05".
    EXPECT_TRUE(hasShape(chinese.formatTime(noon), "#/#/# #:#:#")) << chinese.formatTime(noon);
    EXPECT_TRUE(hasShape(german.formatTime(noon), "#.#.#, #:#:#")) << german.formatTime(noon);
}

}  // namespace
