// The second name an export gives an earlier file it may replace: short and its own (any name the file
// system takes for the export works), and when the editor is killed during the export, the next start deals
// with it: the earlier file comes back only where the export was giving it back (over the export's failed
// file, or into the path the export had emptied); otherwise the path stays as it is (the earlier file, a
// finished export, or nothing when the user deleted the file since) and the second name goes. Files the
// records do not name are never touched.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "folder_files.h"
#include "hostile_files.h"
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

    // An editor killed while an export over `path` runs: it made the second name and died. With
    // `failedRestore`, the export had failed after the host put its file at the path, and giving the
    // earlier file back failed too (the folder had become read-only): the child then says which reason made
    // it skip in its exit status (2).
    static int exportKilled(const std::filesystem::path& path, bool failedRestore) {
        const pid_t child = fork();
        if (child == 0) {
            auto* earlier = new EarlierExport(path.string());  // never ended: the process dies with it
            if (failedRestore) {
                const std::filesystem::path failed = path.parent_path() / "failed";
                std::ofstream(failed, std::ios::binary) << "the failed export";
                if (::rename(failed.c_str(), path.c_str()) != 0) _exit(3);
                test_tools::ReadOnlyFolder readOnly(path.parent_path().string());
                if (!readOnly.reason().empty()) _exit(2);
                earlier->discardExport();
                readOnly.restore();  // _exit runs no destructor
            }
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    host_test::TempDir state_;
    host_test::TempDir folder_;
};

struct LeftoverCase {
    const char* name;
    bool failedRestore;  // killed while giving the earlier file back, which had failed
    enum class After { Nothing, UserDeleted, FinishedExport, FailedFileRemoved } after;
    std::optional<std::string> expected;  // the path's content at the end; none: no file
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

class EarlierFileAfterAKill : public EarlierFileLeftovers,
                              public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(EarlierFileAfterAKill, TheNextStartRestoresOnlyWhatTheExportTookAway) {
    const LeftoverCase& c = GetParam();
    using After = LeftoverCase::After;
    const std::string longName = std::string(251, 'e') + ".mp4";  // 255 bytes: the longest name there is
    const std::filesystem::path path = folder_.path() / longName;
    std::ofstream(path, std::ios::binary) << "an earlier export";
    const int child = exportKilled(path, c.failedRestore);
    if (child == 2) GTEST_SKIP() << "the folder cannot be made read-only here";
    ASSERT_EQ(child, 0);
    ASSERT_EQ(namesIn(folder_.path()).size(), 2u) << "the killed export left its second name";
    if (c.after == After::UserDeleted || c.after == After::FailedFileRemoved) std::filesystem::remove(path);
    if (c.after == After::FinishedExport) {
        std::ofstream(folder_.path() / "finished", std::ios::binary) << "a finished export";
        std::filesystem::rename(folder_.path() / "finished", path);
    }
    std::ofstream(folder_.path() / ".cutloom-1-7.earlier") << "no record names this file";

    EarlierExport::sweepLeftovers();
    std::set<std::string> expectedNames{".cutloom-1-7.earlier"};
    if (c.expected) expectedNames.insert(longName);
    EXPECT_EQ(namesIn(folder_.path()), expectedNames);
    if (c.expected) {
        EXPECT_EQ(contentOf(path), *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kills, EarlierFileAfterAKill,
    ::testing::Values(
        LeftoverCase{"TheEarlierFileStays", false, LeftoverCase::After::Nothing, "an earlier export"},
        LeftoverCase{"AFinishedExportStays", false, LeftoverCase::After::FinishedExport, "a finished export"},
        LeftoverCase{"AFileTheUserDeletedStaysDeleted", false, LeftoverCase::After::UserDeleted,
                     std::nullopt},
        LeftoverCase{"AnInterruptedRestoreEnds", true, LeftoverCase::After::Nothing, "an earlier export"},
        LeftoverCase{"AnInterruptedRestoreFillsTheEmptiedPath", true, LeftoverCase::After::FailedFileRemoved,
                     "an earlier export"},
        LeftoverCase{"AnotherFileAtThePathIsNotReplaced", true, LeftoverCase::After::FinishedExport,
                     "a finished export"}),
    [](const auto& info) { return std::string(info.param.name); });

// An export of this (running) process keeps its second name until it ends.
TEST_F(EarlierFileLeftovers, ARunningExportKeepsItsSecondName) {
    const std::filesystem::path path = folder_.path() / "clip.mp4";
    std::ofstream(path, std::ios::binary) << "an earlier export";
    {
        EarlierExport running(path.string());
        EarlierExport::sweepLeftovers();
        EXPECT_EQ(namesIn(folder_.path()).size(), 2u);
        running.keepExport();
    }
    EXPECT_EQ(namesIn(folder_.path()), std::set<std::string>{"clip.mp4"});
}

}  // namespace
