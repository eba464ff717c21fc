// Nothing the editor writes stays behind when it is killed: one of the editor's file writes (a project save,
// an archive's copy of a medium, the dialogs' write probe, the settings file) runs in a child process that is
// killed with SIGKILL at its first file call, then in a new child at its second, and so on to its last; after
// each kill the next start's sweep runs, and the folder must hold only whole results of that write (the old
// file or the new one): no temporary file of any name, and never a part of a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QString>

#include "app_config/app_config.h"
#include "app_config/atomic_file.h"
#include "app_config/local_file.h"
#include "folder_files.h"
#include "kill_at_call.h"
#include "works/works_file.h"
#include "works/works_writer.h"

namespace {

using namespace cutloom;
using test_tools::contentOf;
using test_tools::namesIn;

struct Writer {
    const char* name;
    // The write the child repeats; n counts its rounds.
    std::function<void(const std::filesystem::path& folder, long n)> write;
    // Whether a file the folder holds after a kill is a whole result of the write (else it is a stray).
    std::function<bool(const std::filesystem::path& file)> whole;
    // Whole results the next round does not write again go once checked.
    bool removeResults = false;
};

std::string bytesOf(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(static_cast<unsigned>(seed));
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

const std::string& projectA() {
    static const std::string text = "<project>" + std::string(300000, 'a') + "</project>";
    return text;
}
const std::string& projectB() {
    static const std::string text = "<project>" + std::string(200000, 'b') + "</project>";
    return text;
}
const std::string& medium() {
    static const std::string bytes = bytesOf(3 << 20, 'm');
    return bytes;
}

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The settings the n-th flush writes.
std::unique_ptr<AppConfig> settingsFor(const std::filesystem::path& folder, long n) {
    auto config = std::make_unique<AppConfig>(IniDocument{}, q(folder / "AppConfig.ini"));
    config->setInputDevice(n % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd"));
    return config;
}

void PrintTo(const Writer& writer, std::ostream* os) {
    *os << writer.name;
}

const Writer kWriters[] = {
    {"ProjectSave",
     [](const std::filesystem::path& folder, long n) {
         saveWorksFile(q(folder / "p.clw2"), n % 2 == 0 ? projectA() : projectB());
     },
     [](const std::filesystem::path& file) {
         const std::string text = contentOf(file);
         return file.filename() == "p.clw2" && (text == projectA() || text == projectB());
     },
     false},
    {"ArchiveCopy",
     [](const std::filesystem::path& folder, long n) {
         const std::filesystem::path source = folder.parent_path() / "medium.bin";
         WorksWriter::Archive archive;
         archive.copies.emplace_back(q(source), q(folder / ("clip-" + std::to_string(n) + ".bin")));
         WorksWriter::copyArchiveFiles(archive);
     },
     [](const std::filesystem::path& file) {
         // "clip-<n>.bin" exactly: a temporary name beside it is no result.
         const std::string name = file.filename().string();
         const std::size_t digits = name.size() > 9 ? name.size() - 9 : 0;
         return name.size() > 9 && name.rfind("clip-", 0) == 0 && name.ends_with(".bin") &&
                name.substr(5, digits).find_first_not_of("0123456789") == std::string::npos &&
                contentOf(file) == medium();
     },
     true},
    {"WriteProbe", [](const std::filesystem::path& folder, long) { canCreateFilesIn(q(folder)); },
     [](const std::filesystem::path&) { return false; }, false},
    {"SettingsFile",
     [](const std::filesystem::path& folder, long n) { static_cast<void>(settingsFor(folder, n)->flush()); },
     [](const std::filesystem::path& file) {
         const std::string text = contentOf(file);
         return file.filename() == "AppConfig.ini" &&
                (QByteArray::fromStdString(text) ==
                     settingsFor(file.parent_path(), 0)->toDocument().toUtf8() ||
                 QByteArray::fromStdString(text) ==
                     settingsFor(file.parent_path(), 1)->toDocument().toUtf8());
     },
     false},
};

class KilledWrites : public ::testing::TestWithParam<Writer> {
  protected:
    void SetUp() override { std::ofstream(root_ / "medium.bin", std::ios::binary) << medium(); }

    test_tools::ScratchWithState scratch_{"cutloom-strays"};
    const std::filesystem::path& root_ = scratch_.root;
    const std::filesystem::path& folder_ = scratch_.folder;
};

TEST_P(KilledWrites, LeaveOnlyWholeResultsOnceTheNextStartHasSwept) {
    const Writer& writer = GetParam();
    writer.write(folder_, 0);  // the file a replacement replaces
    int strays = 0;
    int kills = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 500) << "the write never ended";
        std::string why;
        const test_tools::CallKill outcome = test_tools::killAtCall(
            test_tools::fileCalls(), n, [&] { writer.write(folder_, n); }, &why);
        if (outcome == test_tools::CallKill::Failed && n == 1) GTEST_SKIP() << why;
        ASSERT_NE(outcome, test_tools::CallKill::Failed) << why;

        AtomicFile::sweepLeftovers();  // the next start
        for (const std::string& name : namesIn(folder_)) {
            if (writer.whole(folder_ / name)) {
                if (writer.removeResults) std::filesystem::remove(folder_ / name);
                continue;
            }
            ++strays;
            ADD_FAILURE() << "killed at file call " << n << ": " << name << " stays";
            std::filesystem::remove(folder_ / name);
        }
        if (outcome == test_tools::CallKill::Finished) break;
        ++kills;
    }
    EXPECT_EQ(strays, 0);
    EXPECT_GE(kills, 3) << "the write makes fewer file calls than it should";
    EXPECT_TRUE(namesIn(root_ / "state" / "Cutloom" / "leftovers").empty()) << "records outlived the sweep";
}

INSTANTIATE_TEST_SUITE_P(EditorWrites, KilledWrites, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
