// Project files on disk: a save is all or nothing, also when the saving process is killed mid-write, and
// reading refuses what no project is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <random>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include "works/works_error.h"
#include "works/works_file.h"
#include "works/works_xml.h"

namespace {

using namespace cutloom;

// A project text of some megabytes: long enough that a kill often lands inside a write.
std::string projectText(int slices, const char* shader) {
    WorksDocument d;
    d.sceneSize = std::array<std::int64_t, 2>{1920, 1080};
    WorksTrack track{EditTrackType::music, -1, {}};
    for (int i = 0; i < slices; ++i) {
        WorksSlice s;
        s.type = EditSliceType::music;
        s.start = i * 1000;
        s.duration = 1000;
        s.path = QStringLiteral("/media/song-%1.mp3").arg(i);
        s.name = QStringLiteral("song %1").arg(i);
        s.uuid = QStringLiteral("{%1}").arg(i);
        track.slices.push_back(s);
    }
    d.tracks.push_back(track);
    d.transitions.push_back({0, 0, 1000, shader, "{0}", "{1}"});
    return printWorksXml(d);
}

TEST(WorksFile, SaveReplacesTheWholeFileAndReadsItBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.clw2"));
    saveWorksFile(path, "first, longer content");
    saveWorksFile(path, "second");
    EXPECT_EQ(readWorksFile(path), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    saveWorksFile(path, "third");
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(WorksFile, FailuresRaiseAndKeepTheOldFile) {
    QTemporaryDir dir;
    EXPECT_THROW(saveWorksFile(dir.filePath(QStringLiteral("missing/p.clw2")), "x"), WorksError);
    EXPECT_THROW(readWorksFile(dir.filePath(QStringLiteral("missing.clw2"))), WorksError);
    EXPECT_THROW(readWorksFile(dir.path()), WorksError) << "a folder is no project file";

    const QString path = dir.filePath(QStringLiteral("p.clw2"));
    saveWorksFile(path, "kept");
    if (geteuid() != 0) {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        try {
            saveWorksFile(path, "lost");
            ADD_FAILURE() << "a save into a read-only folder succeeded";
        } catch (const WorksError& error) {
            EXPECT_NE(std::string(error.what()).find("p.clw2"), std::string::npos) << error.what();
        }
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readWorksFile(path), "kept");
    }
    // A file in the way of the folder.
    EXPECT_THROW(saveWorksFile(path + QStringLiteral("/q.clw2"), "lost"), WorksError);
    EXPECT_EQ(readWorksFile(path), "kept");
}

// A child process saves two projects in turn, without end; the test kills it at random moments. After
// every kill the file is one of the two projects, whole.
TEST(WorksFile, KilledSavesNeverLeaveATruncatedFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.clw2"));
    const std::string a = projectText(20000, "a");
    const std::string b = projectText(30000, "b");
    saveWorksFile(path, a);
    // Saves begun and ended by the child, in memory both processes see: a kill between the two counts landed
    // inside a save.
    void* shared = mmap(nullptr, 2 * sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* counts = static_cast<std::atomic<std::int64_t>*>(shared);
    new (&counts[0]) std::atomic<std::int64_t>(0);
    new (&counts[1]) std::atomic<std::int64_t>(0);
    std::mt19937 random(7);
    int killedMidWrite = 0;
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::int64_t i = 0;; ++i) {
                counts[0].fetch_add(1);
                saveWorksFile(path, i % 2 == 0 ? b : a);
                counts[1].fetch_add(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
        if (counts[0].load() != counts[1].load()) ++killedMidWrite;
        counts[1].store(counts[0].load());
        const std::string text = readWorksFile(path);
        ASSERT_TRUE(text == a || text == b) << "round " << round << ": " << text.size() << " bytes";
        const WorksDocument read = parseWorksXml(text);
        EXPECT_FALSE(read.tracks.empty());
        // Temporary files of killed saves may stay behind (where the folder takes no unnamed files).
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (name != QStringLiteral("p.clw2")) QFile::remove(dir.filePath(name));
    }
    munmap(shared, 2 * sizeof(std::atomic<std::int64_t>));
    EXPECT_GT(killedMidWrite, 0) << "no kill landed inside a save: the test proved nothing";
}

}  // namespace
