// The second name an export gives an earlier file it may replace: short and its own (any name the file
// system takes for the export works), and when the editor is killed during the export, the next start deals
// with it: the earlier file stays at its path (or comes back to it when the path is empty) and the second
// name goes; files the records do not name are never touched.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "folder_files.h"
#include "render/earlier_export.h"
#include "support/temp_dir.h"

namespace {

using test_tools::contentOf;
using test_tools::namesIn;

using cutloom::EarlierExport;

class EarlierFileLeftovers : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_STATE_HOME", state_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_STATE_HOME"); }

    // An editor killed while an export over `path` runs: it made the second name and died.
    static void exportKilled(const std::filesystem::path& path) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            new EarlierExport(path.string());  // never ended: the process dies with it
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
    }

    host_test::TempDir state_;
    host_test::TempDir folder_;
};

TEST_F(EarlierFileLeftovers, TheNextStartKeepsOrBringsBackTheEarlierFileAndDropsTheSecondName) {
    const std::string longName = std::string(251, 'e') + ".mp4";  // 255 bytes: the longest name there is
    for (const bool pathEmptied : {false, true}) {
        SCOPED_TRACE(pathEmptied ? "the path emptied after the crash" : "the earlier file at its path");
        const std::filesystem::path path = folder_.path() / longName;
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << "an earlier export";
        exportKilled(path);
        ASSERT_EQ(namesIn(folder_.path()).size(), 2u) << "the killed export left its second name";
        if (pathEmptied) std::filesystem::remove(path);
        std::ofstream(folder_.path() / ".cutloom-1-7.earlier") << "no record names this file";

        EarlierExport::sweepLeftovers();
        EXPECT_EQ(contentOf(path), "an earlier export");
        EXPECT_EQ(namesIn(folder_.path()), (std::set<std::string>{longName, ".cutloom-1-7.earlier"}));
        std::filesystem::remove(folder_.path() / ".cutloom-1-7.earlier");
    }
    // An export of this (running) process keeps its second name until it ends.
    const std::filesystem::path path = folder_.path() / longName;
    {
        EarlierExport running(path.string());
        EarlierExport::sweepLeftovers();
        EXPECT_EQ(namesIn(folder_.path()).size(), 2u);
        running.keepExport();
    }
    EXPECT_EQ(namesIn(folder_.path()), std::set<std::string>{longName});
}

}  // namespace
