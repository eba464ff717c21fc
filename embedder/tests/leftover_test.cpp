// Records of files a process leaves only when it dies: they are found at the next sweep once their process no
// longer runs (also when its id now belongs to another process), never while it runs, and only for their
// own kind; a record being written when its process died is no record.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "embedder/leftover_record.h"

namespace {

using embedder::LeftoverRecord;

class Leftovers : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/cutloom-leftovers.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        state_ = pattern;
        const char* old = std::getenv("XDG_STATE_HOME");
        if (old != nullptr) saved_ = old;
        setenv("XDG_STATE_HOME", state_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            setenv("XDG_STATE_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(state_);
    }
    // A child process records the paths and dies without removing its record, as a killed one does.
    static void recordInDyingChild(const std::string& kind, const std::vector<std::string>& paths) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* record = new LeftoverRecord(kind, paths);  // never destroyed
            _exit(record->recorded() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not record";
    }
    static std::vector<std::vector<std::string>> sweep(const std::string& kind) {
        std::vector<std::vector<std::string>> found;
        LeftoverRecord::sweep(kind,
                              [&found](const std::vector<std::string>& paths) { found.push_back(paths); });
        return found;
    }
    static std::size_t records() {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(LeftoverRecord::folder()))
            ++n;
        return n;
    }

    std::filesystem::path state_;
    std::optional<std::string> saved_;
};

TEST_F(Leftovers, ADeadProcessesRecordIsFoundOnceWithItsPaths) {
    const std::vector<std::string> paths{"/data/.cutloom-1-abc.part", "/odd/name\nwith a line feed"};
    recordInDyingChild("part", paths);
    recordInDyingChild("other", {"/x"});
    EXPECT_EQ(LeftoverRecord::folder(), state_ / "Cutloom" / "leftovers");

    EXPECT_EQ(sweep("part"), (std::vector<std::vector<std::string>>{paths}));
    EXPECT_TRUE(sweep("part").empty()) << "a record is handled once";
    EXPECT_EQ(records(), 1u) << "a record of another kind stays for its own sweep";
    EXPECT_EQ(sweep("other"), (std::vector<std::vector<std::string>>{{"/x"}}));
    EXPECT_EQ(records(), 0u);
}

// A record rewritten before its process died holds the new paths only, under its one name.
TEST_F(Leftovers, ARewrittenRecordIsFoundWithItsLatestPaths) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* record = new LeftoverRecord("earlier", {"/kept", "/target", "kept"});  // never destroyed
        _exit(record->rewrite({"/kept", "/target", "restoring", "5:7"}) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not rewrite its record";
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(sweep("earlier"),
              (std::vector<std::vector<std::string>>{{"/kept", "/target", "restoring", "5:7"}}));
    EXPECT_FALSE(LeftoverRecord().rewrite({"/x"})) << "nothing held, nothing written";
    EXPECT_EQ(records(), 0u);
}

TEST_F(Leftovers, ARunningProcessesRecordStaysUntilItIsDropped) {
    {
        const LeftoverRecord record("part", {"/data/.cutloom-2-abc.part"});
        ASSERT_TRUE(record.recorded());
        EXPECT_TRUE(sweep("part").empty()) << "its process still runs";
        EXPECT_EQ(records(), 1u);
        LeftoverRecord moved = LeftoverRecord("part", {"/y"});
        moved = LeftoverRecord();  // assigning drops the record held
        EXPECT_EQ(records(), 1u);
    }
    EXPECT_EQ(records(), 0u) << "the record goes with its owner, the files are not its business";
}

TEST_F(Leftovers, AnIdOfAnotherProcessOrAHalfWrittenRecordCountsAsEnded) {
    EXPECT_TRUE(LeftoverRecord::isRunning(getpid(), LeftoverRecord::ownStartTime()));
    EXPECT_FALSE(LeftoverRecord::isRunning(getpid(), LeftoverRecord::ownStartTime() + 1));
    std::filesystem::create_directories(LeftoverRecord::folder());
    // This process's id with another start time: the process that wrote it is gone, its id reused.
    const std::string reused =
        std::to_string(getpid()) + "-" + std::to_string(LeftoverRecord::ownStartTime() + 1) + "-0";
    std::ofstream(LeftoverRecord::folder() / reused, std::ios::binary) << std::string("part\0/z\0", 8);
    // A record its dead writer never finished, and a file that names no process.
    std::ofstream(LeftoverRecord::folder() / (reused + "7.tmp")) << "part";
    std::ofstream(LeftoverRecord::folder() / "notes") << "part";
    EXPECT_EQ(sweep("part"), (std::vector<std::vector<std::string>>{{"/z"}}));
    EXPECT_FALSE(std::filesystem::exists(LeftoverRecord::folder() / (reused + "7.tmp")));
    EXPECT_TRUE(std::filesystem::exists(LeftoverRecord::folder() / "notes")) << "not ours to remove";
}

}  // namespace
