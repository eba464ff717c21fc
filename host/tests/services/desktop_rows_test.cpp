// The desktop rows: "ffmpegPath" answers the system's ffmpeg as an absolute path found on the search path,
// never through the working directory; "showFileInExplorer" writes its diagnostics and answers null whether
// or not the file exists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/executable_search.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;

// Parent folders come first because an ofstream does not create them and would fail without a
// word. The script is never run here; only its presence and mode matter.
void makeFile(const std::filesystem::path& path, mode_t mode) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    // The mode is set after writing because the umask can strip bits from a file at creation,
    // while chmod sets them exactly: 0755 is executable and 0644 is not.
    chmod(path.c_str(), mode);
}

TEST(ExecutableSearch, FindsTheFirstExecutableFileInAbsoluteFoldersOnly) {
    host_test::TempDir root;
    const std::filesystem::path& r = root.path();
    makeFile(r / "plain" / "ffmpeg", 0644);                        // not executable
    std::filesystem::create_directories(r / "folder" / "ffmpeg");  // a folder of that name
    makeFile(r / "good" / "ffmpeg", 0755);
    makeFile(r / "later" / "ffmpeg", 0755);
    const std::string plain = (r / "plain").string();
    const std::string folder = (r / "folder").string();
    const std::string good = (r / "good").string();
    const std::string later = (r / "later").string();

    // The two unusable entries stand in front, so the search has to pass over both; "later" also
    // holds a match, so answering "good" shows that order decides.
    EXPECT_EQ(host::findExecutable("ffmpeg", plain + ":" + folder + ":" + good + ":" + later),
              r / "good" / "ffmpeg");
    EXPECT_EQ(host::findExecutable("ffmpeg", "::" + later + "/"), r / "later" / "ffmpeg");
    EXPECT_EQ(host::findExecutable("ffmpeg", plain + ":" + folder), std::nullopt);
    EXPECT_EQ(host::findExecutable("ffmpeg", ""), std::nullopt);
    // good/ffmpeg exists and is executable under this root, so simply joining folder and name
    // would have found it.
    EXPECT_EQ(host::findExecutable("good/ffmpeg", r.string()), std::nullopt) << "a name, never a path";

    // A relative entry would resolve against the working directory: skipped even when it holds a match.
    const std::filesystem::path before = std::filesystem::current_path();
    // From here "." names a folder that does hold an executable ffmpeg, so a null answer can only
    // come from skipping the entry.
    std::filesystem::current_path(r / "good");
    EXPECT_EQ(host::findExecutable("ffmpeg", ".:" + plain), std::nullopt);
    EXPECT_EQ(host::findExecutable("ffmpeg", "good"), std::nullopt);
    // The working directory belongs to the whole process, so later tests would inherit it. A
    // failed EXPECT does not leave the function, so this line is still reached.
    std::filesystem::current_path(before);
}

class DesktopRows : public ::testing::Test {
  protected:
    static host::HostOptions options(const std::filesystem::path& logs, std::string searchPath) {
        host::HostOptions options;
        options.log.directory = logs;
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        options.searchPath = std::move(searchPath);
        return options;
    }

    // Made anew for each test, and destroyed after the channel, which is a local of the test body.
    host_test::TempDir temp_;
};

TEST_F(DesktopRows, FfmpegPathAnswersTheSystemsProgramAsAnAbsolutePath) {
    // getenv answers null for an unset variable, and a std::string must not be built from null,
    // hence the fallback to "" at both uses.
    const char* path = std::getenv("PATH");
    host_test::HostChannel channel(options(temp_.path(), path != nullptr ? path : ""));
    const MethodResponse response = channel.call("ffmpegPath", Value(Value::Map{{"ignored", 1}}));
    ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    const std::optional<std::filesystem::path> expected =
        host::findExecutable("ffmpeg", path != nullptr ? path : "");
    // The null answer is checked before skipping, and the skip returns, so the string checks below
    // run only when a program was found.
    if (!expected) {
        EXPECT_TRUE(response.value().isNull());
        GTEST_SKIP() << "no ffmpeg on PATH here";
    }
    ASSERT_TRUE(response.value().isString()) << response.value().toDebugString();
    const std::filesystem::path answered(response.value().asString());
    EXPECT_TRUE(answered.is_absolute());
    EXPECT_EQ(answered, *expected);
    EXPECT_EQ(access(answered.c_str(), X_OK), 0);
}

TEST_F(DesktopRows, FfmpegPathIsNullWhenNoFolderHoldsIt) {
    // The folder "empty" is never created: a missing folder gives a successful null, not an error.
    host_test::HostChannel channel(options(temp_.path(), (temp_.path() / "empty").string()));
    const MethodResponse response = channel.call("ffmpegPath");
    ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    EXPECT_TRUE(response.value().isNull());
}

TEST_F(DesktopRows, ShowFileWritesWhatItWasGivenAndWhatItMissedAndAnswersNull) {
    host_test::HostChannel channel(options(temp_.path(), ""));
    makeFile(temp_.path() / "clip.mp4", 0644);
    const std::string existing = (temp_.path() / "clip.mp4").string();
    // The first row sends one backslash: the first printed line repeats it unchanged, the second
    // shows it as a slash.
    const struct {
        std::string sent;
        std::string printed;
    } cases[] = {
        {"/nonexistent\\x.mp4", "showFileInExplorer:/nonexistent\\x.mp4\n文件不存在:/nonexistent/x.mp4\n"},
        {"relative/clip.mp4", "showFileInExplorer:relative/clip.mp4\n文件不存在:relative/clip.mp4\n"},
        {existing, "showFileInExplorer:" + existing + "\n"},  // found: nothing missed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ::testing::internal::CaptureStdout();
        const MethodResponse response = channel.call("showFileInExplorer", Value(c.sent));
        // Capturing ends before the assertions, since a failing ASSERT returns at once and would
        // leave stdout captured.
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        EXPECT_TRUE(response.value().isNull());
        EXPECT_EQ(printed, c.printed);
    }
}

}  // namespace
