#include "render/earlier_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace cutloom {

namespace {

std::atomic<unsigned> g_counter{0};

// What the record says the export is doing with the second name: keeping it while the export runs (the
// path holds the earlier file or the export's finished one), or giving it back over the export's failed
// file (whose identity follows).
constexpr char kKeeping[] = "keeping";
constexpr char kRestoring[] = "restoring";

std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

std::string identityText(const std::optional<std::pair<dev_t, ino_t>>& identity) {
    if (!identity) return "none";
    return std::to_string(identity->first) + ":" + std::to_string(identity->second);
}

// The record's paths: the second name, the export's path, the state and, when restoring, the identity of
// the file the export left at the path.
std::vector<std::string> recordOf(const std::string& kept, const std::string& target, const char* state,
                                  const std::string& unwanted = {}) {
    std::vector<std::string> paths{std::filesystem::absolute(kept).string(),
                                   std::filesystem::absolute(target).string(), state};
    if (!unwanted.empty()) paths.push_back(unwanted);
    return paths;
}

// A killed editor was giving the earlier file back: it goes back where the path is empty (the export's
// failed file already removed) or still holds that failed file. Answers whether the second name may go.
bool finishRestoring(const std::string& kept, const std::string& target, const std::string& unwanted) {
    struct stat there {};
    // Back without replacing anything; when that fails the second name stays, holding the earlier file.
    if (::lstat(target.c_str(), &there) != 0)
        return errno == ENOENT && ::link(kept.c_str(), target.c_str()) == 0;
    if (S_ISREG(there.st_mode) && identityText(std::pair{there.st_dev, there.st_ino}) == unwanted)
        return std::rename(kept.c_str(), target.c_str()) != 0;  // moved: nothing left to remove
    return true;                                                // a file the export did not leave
}

}  // namespace

EarlierExport::EarlierExport(const std::string& outputPath)
    : outputPath_(outputPath), earlier_(identityOf(outputPath)) {
    struct stat info {};
    if (::lstat(outputPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const std::filesystem::path path(outputPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string&&.
        std::string name(".cutloom-");
        name.append(std::to_string(::getpid()))
            .append("-")
            .append(std::to_string(g_counter.fetch_add(1)))
            .append(".earlier");
        const std::string kept = (path.parent_path() / name).string();
        // Recorded first: a crash right after the link leaves a record of it.
        embedder::LeftoverRecord record(kLeftoverKind, recordOf(kept, outputPath, kKeeping));
        if (::link(outputPath.c_str(), kept.c_str()) == 0) {
            keptPath_ = kept;
            leftover_ = std::move(record);
            return;
        }
        if (errno != EEXIST) return;
    }
}

bool EarlierExport::isSecondName(const std::string& name, long pid) {
    std::string prefix(".cutloom-");
    prefix.append(std::to_string(pid)).append("-");
    const std::string suffix = ".earlier";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
}

void EarlierExport::sweepLeftovers() {
    embedder::LeftoverRecord::sweep(kLeftoverKind, [](const std::vector<std::string>& paths) {
        if (paths.size() < 2) return;
        const std::string& kept = paths[0];
        const std::string& target = paths[1];
        const std::string name = std::filesystem::path(kept).filename().string();
        long pid = 0;
        if (std::sscanf(name.c_str(), ".cutloom-%ld-", &pid) != 1 || !isSecondName(name, pid)) return;
        struct stat info {};
        if (::lstat(kept.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
        // Only a restore under way puts the earlier file back: an empty path otherwise is the user's doing.
        // Records of older editors name no state: they were keeping.
        const bool restoring = paths.size() >= 4 && paths[2] == kRestoring;
        if (restoring && !finishRestoring(kept, target, paths[3])) return;
        std::remove(kept.c_str());
    });
}

EarlierExport::~EarlierExport() {
    if (held()) restore();
}

EarlierExport::EarlierExport(EarlierExport&& other) noexcept
    : outputPath_(std::move(other.outputPath_)),
      earlier_(other.earlier_),
      keptPath_(std::exchange(other.keptPath_, {})),
      leftover_(std::move(other.leftover_)) {}

EarlierExport& EarlierExport::operator=(EarlierExport&& other) noexcept {
    if (this != &other) {
        if (held()) restore();
        outputPath_ = std::move(other.outputPath_);
        earlier_ = other.earlier_;
        keptPath_ = std::exchange(other.keptPath_, {});
        leftover_ = std::move(other.leftover_);
    }
    return *this;
}

void EarlierExport::discardExport() {
    if (outputPath_.empty() || restore()) return;
    if (identityOf(outputPath_) != earlier_) {
        std::error_code ignored;
        std::filesystem::remove(outputPath_, ignored);
    }
}

void EarlierExport::keepExport() {
    if (!held()) return;
    std::remove(keptPath_.c_str());
    keptPath_.clear();
    leftover_ = embedder::LeftoverRecord();
}

bool EarlierExport::restore() {
    if (!held()) return false;
    // Still there (the writer never replaced it): renaming one name of a file onto another does nothing.
    if (identityOf(keptPath_) == identityOf(outputPath_)) {
        std::remove(keptPath_.c_str());
        keptPath_.clear();
        leftover_ = embedder::LeftoverRecord();
        return true;
    }
    // Said first: killed before the move, the next start makes it, over this failed file only. When the
    // move fails the second name stays, recorded so: the earlier file is still there under it, and the next
    // start puts it back, also where this editor then removes its failed file.
    leftover_.rewrite(recordOf(keptPath_, outputPath_, kRestoring, identityText(identityOf(outputPath_))));
    const bool moved = std::rename(keptPath_.c_str(), outputPath_.c_str()) == 0;
    keptPath_.clear();
    if (moved)
        leftover_ = embedder::LeftoverRecord();
    else
        leftover_.leave();
    return moved;
}

}  // namespace cutloom
