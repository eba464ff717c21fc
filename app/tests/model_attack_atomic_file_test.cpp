// The editor's file writes from several threads at once on one target, with a fill that throws and names
// that are not UTF-8: one whole result, never a mix, and no temporary name or record left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app_config/atomic_file.h"
#include "app_config/local_path.h"
#include "embedder/leftover_record.h"
#include "folder_files.h"

namespace {

using cutloom::AtomicFile;
using test_tools::contentOf;
using test_tools::namesIn;

constexpr int kThreads = 8;

class AtomicFileRace : public ::testing::Test {
  protected:
    // Each writer's content: long enough that a mix of two would show.
    static std::string contentOfWriter(int writer) {
        return std::string(1 << 20, static_cast<char>('a' + writer));
    }
    std::set<std::string> contents() const {
        std::set<std::string> all;
        for (int writer = 0; writer < kThreads; ++writer)
            all.insert(contentOfWriter(writer));
        return all;
    }
    void expectNothingLeft(const std::set<std::string>& names) const {
        EXPECT_EQ(namesIn(folder_), names);
        EXPECT_TRUE(namesIn(embedder::LeftoverRecord::folder()).empty());
    }

    test_tools::ScratchWithState scratch_{"cutloom-atomic-race"};
    const std::filesystem::path& root_ = scratch_.root;
    const std::filesystem::path& folder_ = scratch_.folder;
};

// Copies and fills racing for one new name: exactly one wins, whole; the others are refused.
TEST_F(AtomicFileRace, OneOfManyNewFilesTakesTheNameWhole) {
    for (int writer = 0; writer < kThreads; ++writer)
        std::ofstream(root_ / ("source" + std::to_string(writer)), std::ios::binary)
            << contentOfWriter(writer);
    const QString destination = QString::fromStdString((folder_ / "new.bin").string());
    std::atomic<int> made{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kThreads; ++writer)
        writers.emplace_back([&, writer] {
            while (!go)
                std::this_thread::yield();
            AtomicFile::Result result;
            if (writer % 2 == 0) {
                result = AtomicFile::copyNew(
                    QString::fromStdString((root_ / ("source" + std::to_string(writer))).string()),
                    destination);
            } else {
                result = AtomicFile::writeNew(destination, [writer](QFile& out, QString*) {
                    const std::string bytes = contentOfWriter(writer);
                    return out.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                           static_cast<qint64>(bytes.size());
                });
            }
            if (result) ++made;
        });
    go = true;
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(contents().count(contentOf(folder_ / "new.bin")), 1u);
    expectNothingLeft({"new.bin"});
}

// Replacements racing on one file: it ends holding one of them whole, and keeps its permission bits.
TEST_F(AtomicFileRace, ReplacementsOfOneFileLeaveOneWhole) {
    const std::filesystem::path target = folder_ / "project.clw";
    std::ofstream(target, std::ios::binary) << "old";
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kThreads; ++writer)
        writers.emplace_back([&, writer] {
            const std::string bytes = contentOfWriter(writer);
            for (int round = 0; round < 4; ++round)
                if (AtomicFile::replace(QString::fromStdString(target.string()),
                                        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))))
                    ++done;
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(done.load(), kThreads * 4);
    EXPECT_EQ(contents().count(contentOf(target)), 1u);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    expectNothingLeft({"project.clw"});
}

// A fill that throws or refuses leaves nothing, and the name stays free for the next attempt.
TEST_F(AtomicFileRace, AFillThatFailsLeavesNothing) {
    const QString destination = QString::fromStdString((folder_ / "made.bin").string());
    EXPECT_THROW(AtomicFile::writeNew(destination,
                                      [](QFile& out, QString*) -> bool {
                                          out.write("partial", 7);
                                          throw std::runtime_error("the fill broke");
                                      }),
                 std::runtime_error);
    expectNothingLeft({});
    const AtomicFile::Result refused = AtomicFile::writeNew(destination, [](QFile& out, QString* reason) {
        out.write("partial", 7);
        *reason = QStringLiteral("no more");
        return false;
    });
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error, QStringLiteral("no more"));
    expectNothingLeft({});
    EXPECT_TRUE(
        AtomicFile::writeNew(destination, [](QFile& out, QString*) { return out.write("whole", 5) == 5; }));
    EXPECT_EQ(contentOf(folder_ / "made.bin"), "whole");
}

// A name that is not UTF-8 is written, copied and replaced under its very bytes.
TEST_F(AtomicFileRace, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string name = "caf\xE9-\xFF.clw";
    const QString path = cutloom::pathFromLocalBytes(QByteArray::fromStdString((folder_ / name).string()));
    ASSERT_TRUE(AtomicFile::replace(path, "first"));
    ASSERT_TRUE(AtomicFile::replace(path, "second"));
    EXPECT_EQ(contentOf(folder_ / name), "second");
    const std::string copy = "copie-\xE9.clw";
    const QString copyPath =
        cutloom::pathFromLocalBytes(QByteArray::fromStdString((folder_ / copy).string()));
    ASSERT_TRUE(AtomicFile::copyNew(path, copyPath));
    EXPECT_EQ(contentOf(folder_ / copy), "second");
    EXPECT_TRUE(
        AtomicFile::probeFolder(cutloom::pathFromLocalBytes(QByteArray::fromStdString(folder_.string()))));
    expectNothingLeft({name, copy});
}

}  // namespace
