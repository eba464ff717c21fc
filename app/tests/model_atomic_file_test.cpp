// The editor's own file writes: what a killed editor leaves is found and removed by the next start, and only
// that (never a file the editor did not name itself); copies never replace a file; a replacement writes
// through a link or replaces the link, as asked; the write probe answers for the folder and leaves nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "app_config/atomic_file.h"
#include "embedder/leftover_record.h"
#include "folder_files.h"
#include "hostile_files.h"

namespace {

using cutloom::AtomicFile;
using test_tools::contentOf;
using test_tools::namesIn;

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class AtomicFileTest : public ::testing::Test {
  protected:
    void write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // An editor killed while it held these paths under records: a child records them and dies.
    static void recordedByKilledEditor(const std::vector<std::string>& paths) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* record = new embedder::LeftoverRecord(AtomicFile::kLeftoverKind, paths);  // never ended
            _exit(record->recorded() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    test_tools::ScratchWithState scratch_{"cutloom-atomic"};
    const std::filesystem::path& root_ = scratch_.root;
    const std::filesystem::path& folder_ = scratch_.folder;
};

// What a killed editor can leave beside the user's files, and what the next start does with it: a recorded
// temporary name of ours goes; anything else a record names, a name of ours that no record names (another
// editor's, running), and a link of our name stay.
TEST_F(AtomicFileTest, TheNextStartRemovesRecordedTemporaryNamesOnly) {
    const struct {
        const char* name;
        bool link;      // a symbolic link to a user's file of that name
        bool recorded;  // named by the killed editor's record
        bool removed;
    } cases[] = {
        {".cutloom-4242-abcdefgh.save", false, true, true},
        {".cutloom-4242-qwertyui.copy", false, true, true},
        {".cutloom-7-zzzzzzzz.probe", false, true, true},
        {"notes.txt", false, true, false},
        {"p.clw2.Xa9b2c", false, true, false},
        {".cutloom-4242-abcdefgh.earlier", false, true, false},
        {".cutloom-4242-mnbvcxzl.save", true, true, false},
        {".cutloom-4242-unrecord.save", false, false, false},
    };
    write(root_ / "users-file", "the user's");
    std::vector<std::string> recorded;
    for (const auto& c : cases) {
        if (c.link)
            std::filesystem::create_symlink(root_ / "users-file", folder_ / c.name);
        else
            write(folder_ / c.name, "held");
        if (c.recorded) recorded.push_back((folder_ / c.name).string());
    }
    recordedByKilledEditor(recorded);
    // A running editor's record of the same kind: its files stay while it runs.
    write(folder_ / ".cutloom-4242-runninga.save", "in use");
    const embedder::LeftoverRecord running(AtomicFile::kLeftoverKind,
                                           {(folder_ / ".cutloom-4242-runninga.save").string()});

    EXPECT_EQ(AtomicFile::sweepLeftovers(), 3);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(folder_ / c.name)), !c.removed)
            << c.name;
    EXPECT_TRUE(std::filesystem::exists(folder_ / ".cutloom-4242-runninga.save"));
    EXPECT_EQ(contentOf(root_ / "users-file"), "the user's");
    EXPECT_EQ(AtomicFile::sweepLeftovers(), 0) << "a record is handled once";
}

// A copy appears whole under its new name or not at all, never over an existing file, and a source that is
// no regular file (a FIFO: no writer will ever come) fails at once. Nothing else is left in the folder.
TEST_F(AtomicFileTest, ACopyIsNewWholeAndNeverReplaces) {
    const std::string medium(3 << 20, 'm');
    write(root_ / "medium.bin", medium);
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    write(folder_ / "taken.bin", "the user's");
    const struct {
        const char* what;
        std::filesystem::path source;
        const char* destination;
        bool ok;
        std::string after;  // the destination's content after
    } cases[] = {
        {"a new name", root_ / "medium.bin", "copy.bin", true, medium},
        {"an existing file", root_ / "medium.bin", "taken.bin", false, "the user's"},
        {"a FIFO as source", root_ / "pipe", "fifo.bin", false, ""},
        {"a missing source", root_ / "missing.bin", "missing.bin", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AtomicFile::Result copied;
        const bool rescued = test_tools::neededRescue(
            [&] { copied = AtomicFile::copyNew(q(c.source), q(folder_ / c.destination)); },
            [&] { test_tools::openFifoWriter((root_ / "pipe").string()); }, std::chrono::seconds(5));
        EXPECT_FALSE(rescued) << "the copy waited for the FIFO's writer";
        EXPECT_EQ(copied.ok, c.ok) << copied.error.toStdString();
        EXPECT_EQ(copied.error.isEmpty(), c.ok);
        EXPECT_EQ(contentOf(folder_ / c.destination), c.after);
    }
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"copy.bin", "taken.bin"}));
}

// A replacement of a link: written through to the file it names (the link stays), or the link itself
// replaced by a file (the file it named stays as it was). A dangling link is written through to a new file
// or replaced alike, and a link to a folder is replaced as a link. Nothing else is left in either folder.
TEST_F(AtomicFileTest, AReplacementWritesThroughALinkOrReplacesItAsAsked) {
    const struct {
        const char* what;
        AtomicFile::Links links;
        bool dangling;
    } cases[] = {
        {"written through", AtomicFile::Links::WriteThrough, false},
        {"link replaced", AtomicFile::Links::ReplaceLink, false},
        {"dangling, written through", AtomicFile::Links::WriteThrough, true},
        {"dangling, link replaced", AtomicFile::Links::ReplaceLink, true},
    };
    const std::filesystem::path elsewhere = root_ / "elsewhere";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere);
        std::filesystem::remove(folder_ / "link.ini");
        if (!c.dangling) write(elsewhere / "target.ini", "old");
        std::filesystem::create_symlink(elsewhere / "target.ini", folder_ / "link.ini");
        ASSERT_TRUE(AtomicFile::replace(q(folder_ / "link.ini"), "new", c.links));
        const bool through = c.links == AtomicFile::Links::WriteThrough;
        EXPECT_EQ(std::filesystem::is_symlink(folder_ / "link.ini"), through);
        EXPECT_EQ(contentOf(folder_ / "link.ini"), "new");
        EXPECT_EQ(contentOf(elsewhere / "target.ini"), through ? "new" : c.dangling ? "" : "old");
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"link.ini"});
        EXPECT_EQ(namesIn(elsewhere).size(), through || !c.dangling ? 1u : 0u);
    }
    // A link to a folder is replaced as the link it is; the folder and its files stay.
    std::filesystem::remove(folder_ / "link.ini");
    std::filesystem::create_symlink(elsewhere, folder_ / "link.ini");
    ASSERT_TRUE(AtomicFile::replace(q(folder_ / "link.ini"), "new", AtomicFile::Links::ReplaceLink));
    EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "link.ini"));
    EXPECT_EQ(contentOf(folder_ / "link.ini"), "new");
    EXPECT_TRUE(std::filesystem::is_directory(elsewhere));
}

// The probe answers whether a new file can be made, and leaves the folder as it was.
TEST_F(AtomicFileTest, TheWriteProbeAnswersForTheFolderAndLeavesNothing) {
    write(folder_ / "kept", "the user's");
    EXPECT_TRUE(AtomicFile::probeFolder(q(folder_)));
    EXPECT_FALSE(AtomicFile::probeFolder(q(root_ / "missing")));
    EXPECT_FALSE(AtomicFile::probeFolder(q(folder_ / "kept"))) << "a file is no folder";
    EXPECT_FALSE(AtomicFile::probeFolder(QString()));
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"kept"});
    EXPECT_EQ(contentOf(folder_ / "kept"), "the user's");
    const test_tools::ReadOnlyFolder readOnly(folder_.string());
    if (!readOnly.reason().empty()) GTEST_SKIP() << readOnly.reason();
    EXPECT_FALSE(AtomicFile::probeFolder(q(folder_)));
}

}  // namespace
