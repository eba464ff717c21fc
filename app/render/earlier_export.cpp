#include "render/earlier_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace cutloom {

namespace {

std::atomic<unsigned> g_counter{0};

}  // namespace

EarlierExport::EarlierExport(const std::string& outputPath) : outputPath_(outputPath) {
    struct stat info {};
    if (::lstat(outputPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const std::filesystem::path path(outputPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + path.filename().string() + ".earlier-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(g_counter.fetch_add(1));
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
    : outputPath_(std::move(other.outputPath_)), keptPath_(std::exchange(other.keptPath_, {})) {}

EarlierExport& EarlierExport::operator=(EarlierExport&& other) noexcept {
    if (this != &other) {
        if (held()) restore();
        outputPath_ = std::move(other.outputPath_);
        keptPath_ = std::exchange(other.keptPath_, {});
    }
    return *this;
}

bool EarlierExport::restore() {
    if (!held()) return false;
    // Still there (the writer never replaced it): renaming one name of a file onto another does nothing.
    struct stat kept {};
    struct stat shown {};
    if (::stat(keptPath_.c_str(), &kept) == 0 && ::stat(outputPath_.c_str(), &shown) == 0 &&
        kept.st_dev == shown.st_dev && kept.st_ino == shown.st_ino) {
        std::remove(keptPath_.c_str());
        keptPath_.clear();
        return true;
    }
    // When the move fails the second name stays: the earlier file is still there under it.
    const bool moved = std::rename(keptPath_.c_str(), outputPath_.c_str()) == 0;
    keptPath_.clear();
    return moved;
}

void EarlierExport::release() {
    if (!held()) return;
    std::remove(keptPath_.c_str());
    keptPath_.clear();
}

}  // namespace cutloom
