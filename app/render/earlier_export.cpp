#include "render/earlier_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace cutloom {

namespace {

std::atomic<unsigned> g_counter{0};

std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

EarlierExport::EarlierExport(const std::string& outputPath)
    : outputPath_(outputPath), earlier_(identityOf(outputPath)) {
    struct stat info {};
    if (::lstat(outputPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const std::filesystem::path path(outputPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string&&.
        std::string name(".");
        name.append(path.filename().string())
            .append(".earlier-")
            .append(std::to_string(::getpid()))
            .append("-")
            .append(std::to_string(g_counter.fetch_add(1)));
        const std::string kept = (path.parent_path() / name).string();
        if (::link(outputPath.c_str(), kept.c_str()) == 0) {
            keptPath_ = kept;
            return;
        }
        if (errno != EEXIST) return;
    }
}

EarlierExport::~EarlierExport() {
    if (held()) restore();
}

EarlierExport::EarlierExport(EarlierExport&& other) noexcept
    : outputPath_(std::move(other.outputPath_)),
      earlier_(other.earlier_),
      keptPath_(std::exchange(other.keptPath_, {})) {}

EarlierExport& EarlierExport::operator=(EarlierExport&& other) noexcept {
    if (this != &other) {
        if (held()) restore();
        outputPath_ = std::move(other.outputPath_);
        earlier_ = other.earlier_;
        keptPath_ = std::exchange(other.keptPath_, {});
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
}

bool EarlierExport::restore() {
    if (!held()) return false;
    // Still there (the writer never replaced it): renaming one name of a file onto another does nothing.
    if (identityOf(keptPath_) == identityOf(outputPath_)) {
        std::remove(keptPath_.c_str());
        keptPath_.clear();
        return true;
    }
    // When the move fails the second name stays: the earlier file is still there under it.
    const bool moved = std::rename(keptPath_.c_str(), outputPath_.c_str()) == 0;
    keptPath_.clear();
    return moved;
}

}  // namespace cutloom
