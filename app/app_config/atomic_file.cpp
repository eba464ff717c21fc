#include "app_config/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app_config/file_descriptor.h"
#include "app_config/local_path.h"
#include "embedder/leftover_record.h"

namespace cutloom {

namespace {

constexpr int kNameAttempts = 32;
constexpr std::size_t kLetters = 8;
constexpr const char* kUses[] = {"save", "copy", "probe"};

AtomicFile::Result failure(QString reason) {
    return AtomicFile::Result{false, std::move(reason)};
}

// By the bytes of the name, also those that are not UTF-8.
std::string encoded(const QString& path) {
    return localBytesOfPath(path).toStdString();
}

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

std::string randomLetters() {
    unsigned char bytes[kLetters] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): the clock and a counter still make names unlikely to meet.
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t mix =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = (mix >> 8) | (mix << 56);
        }
    }
    std::string letters;
    for (const unsigned char byte : bytes)
        letters += static_cast<char>('a' + byte % 26);
    return letters;
}

std::string temporaryPath(const std::string& folder, const char* use) {
    std::string name(".cutloom-");
    name.append(std::to_string(::getpid())).append("-").append(randomLetters()).append(".").append(use);
    return (std::filesystem::path(folder) / name).string();
}

bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// From the current offsets to the end of from; the kernel copies where it can.
bool copyAll(int from, int to) {
    constexpr std::size_t kChunk = 1 << 20;
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
        if (copied == 0) return true;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)
            break;
        return false;
    }
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return false;
    }
}

void syncFolder(const std::string& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

// Links an unnamed file to path; never replaces a file there (errno EEXIST).
bool linkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    // Without /proc: the descriptor itself, where the process may (CAP_DAC_READ_SEARCH).
    const int viaProc = errno;
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) errno = viaProc;
    return false;
}

// A file being made in a folder: unnamed where the file system allows, else (and once it needs a name for a
// moment) under a recorded temporary name, which goes with the object unless released.
class Pending {
  public:
    Pending() = default;
    ~Pending() {
        if (!named_.empty()) ::unlink(named_.c_str());
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    int fd() const { return fd_.get(); }
    bool unnamed() const { return named_.empty(); }
    const std::string& path() const { return named_; }
    // The temporary name now names the finished file (renamed or linked away): it is not removed.
    void release() {
        named_.clear();
        record_ = embedder::LeftoverRecord();
    }

    // Opens the file in the folder; errno on failure.
    bool open(const std::string& folder, const char* use, mode_t mode) {
        folder_ = folder;
        use_ = use;
        fd_.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        if (fd_.valid()) return true;
        // Unnamed files are unknown to this file system (or kernel): a recorded name from the start.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
        return openNamed(mode);
    }

    // Gives the unnamed file a recorded temporary name (for the moment before a rename, or to be seen).
    bool giveName() {
        if (!unnamed()) return true;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string path = temporaryPath(folder_, use_);
            // Recorded first: killed right after the link, the next start finds it.
            embedder::LeftoverRecord record(AtomicFile::kLeftoverKind,
                                            {std::filesystem::absolute(path).string()});
            if (linkUnnamed(fd_.get(), path)) {
                named_ = path;
                record_ = std::move(record);
                return true;
            }
            if (errno != EEXIST) return moveToNamed();
        }
        errno = EEXIST;
        return false;
    }

  private:
    bool openNamed(mode_t mode) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string path = temporaryPath(folder_, use_);
            embedder::LeftoverRecord record(AtomicFile::kLeftoverKind,
                                            {std::filesystem::absolute(path).string()});
            fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (fd_.valid()) {
                named_ = path;
                record_ = std::move(record);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        errno = EEXIST;
        return false;
    }
    // The unnamed file cannot be linked here (no /proc, no right to link a descriptor): its bytes go into
    // a named one instead.
    bool moveToNamed() {
        const int unnamedFd = fd_.get();
        struct stat info {};
        if (::fstat(unnamedFd, &info) != 0) return false;
        FileDescriptor unnamed(::dup(unnamedFd));
        if (!unnamed.valid() || !openNamed(info.st_mode & 07777)) return false;
        return ::lseek(unnamed.get(), 0, SEEK_SET) == 0 && copyAll(unnamed.get(), fd_.get()) &&
               ::fsync(fd_.get()) == 0;
    }

    FileDescriptor fd_;
    std::string folder_;
    const char* use_ = "save";
    std::string named_;
    embedder::LeftoverRecord record_;  // of named_, while it exists
};

// Where a write through a link lands: the file it names, followed to the end.
std::string linkTarget(const std::string& link) {
    if (char* resolved = ::realpath(link.c_str(), nullptr)) {
        std::string target(resolved);
        std::free(resolved);
        return target;
    }
    // A dangling link: the file it names, made there.
    std::error_code error;
    const std::filesystem::path named = std::filesystem::read_symlink(link, error);
    if (error) return link;
    return named.is_absolute() ? named.string()
                               : (std::filesystem::path(link).parent_path() / named).string();
}

}  // namespace

AtomicFile::Result AtomicFile::replace(const QString& path, const QByteArray& bytes, Links links) {
    std::string target = encoded(path);
    if (path.isEmpty() || target.find('\0') != std::string::npos)
        return failure(QStringLiteral("no file name"));
    struct stat info {};
    if (links == Links::WriteThrough && ::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        target = linkTarget(target);
    std::optional<mode_t> keptMode;
    // A link that is to be replaced is judged as itself, never by the file it names.
    const int found =
        links == Links::WriteThrough ? ::stat(target.c_str(), &info) : ::lstat(target.c_str(), &info);
    if (found == 0) {
        if (S_ISDIR(info.st_mode)) return failure(systemError(EISDIR));
        // As a text editor does: a file the user made read-only is not silently replaced.
        if (S_ISREG(info.st_mode) && ::access(target.c_str(), W_OK) != 0)
            return failure(QStringLiteral("the existing file is not writable"));
        if (S_ISREG(info.st_mode)) keptMode = info.st_mode & 07777;
    }
    const std::string folder = folderOf(target);
    Pending file;
    if (!file.open(folder, "save", 0666)) return failure(systemError(errno));
    if (keptMode) ::fchmod(file.fd(), *keptMode);
    if (!writeAll(file.fd(), bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        ::fsync(file.fd()) != 0 || !file.giveName())
        return failure(systemError(errno));
    if (std::rename(file.path().c_str(), target.c_str()) != 0) return failure(systemError(errno));
    file.release();
    syncFolder(folder);
    return {};
}

namespace {

// Gives the finished file its name, never over an existing file (EEXIST).
AtomicFile::Result nameNew(Pending& file, const std::string& folder, const std::string& to) {
    if (::fsync(file.fd()) != 0) return failure(systemError(errno));
    if (file.unnamed()) {
        if (linkUnnamed(file.fd(), to)) {
            syncFolder(folder);
            return {};
        }
        if (errno == EEXIST) return failure(systemError(EEXIST));
        if (!file.giveName()) return failure(systemError(errno));
    }
    // Under its temporary name: a second name that never replaces, then the temporary one goes (with the
    // object); a file system without hard links moves it, still never over an existing file.
    if (::link(file.path().c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return failure(systemError(EEXIST));
        if (::renameat2(AT_FDCWD, file.path().c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
            return failure(systemError(errno));
        file.release();
    }
    syncFolder(folder);
    return {};
}

}  // namespace

AtomicFile::Result AtomicFile::copyNew(const QString& source, const QString& destination) {
    const std::string from = encoded(source);
    // Never blocks on a FIFO, and checked on the descriptor: what was swapped in since is checked too.
    const FileDescriptor in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.valid()) return failure(systemError(errno));
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) return failure(systemError(errno));
    if (!S_ISREG(info.st_mode)) return failure(QStringLiteral("not a regular file"));
    const std::string to = encoded(destination);
    const std::string folder = folderOf(to);
    Pending file;
    if (!file.open(folder, "copy", 0666)) return failure(systemError(errno));
    if (!copyAll(in.get(), file.fd())) return failure(systemError(errno));
    return nameNew(file, folder, to);
}

AtomicFile::Result AtomicFile::writeNew(const QString& destination, const Fill& fill) {
    const std::string to = encoded(destination);
    const std::string folder = folderOf(to);
    Pending file;
    if (!file.open(folder, "copy", 0666)) return failure(systemError(errno));
    {
        QFile out;
        if (!out.open(file.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return failure(out.errorString());
        QString why;
        const bool filled = fill(out, &why);
        const bool flushed = out.flush() && out.error() == QFileDevice::NoError;
        if (!filled || !flushed) return failure(why.isEmpty() ? out.errorString() : why);
    }
    return nameNew(file, folder, to);
}

bool AtomicFile::probeFolder(const QString& folder) {
    struct stat folderInfo {};
    if (folder.isEmpty() || ::stat(encoded(folder).c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return false;
    Pending probe;
    if (!probe.open(encoded(folder), "probe", 0600)) return false;
    static constexpr char kText[] = "test";
    if (!writeAll(probe.fd(), kText, sizeof kText - 1) || !probe.giveName()) return false;
    struct stat info {};
    return ::lstat(probe.path().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int AtomicFile::sweepLeftovers() {
    int removed = 0;
    embedder::LeftoverRecord::sweep(kLeftoverKind, [&removed](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            struct stat info {};
            // Only a regular file of our own name: a record never makes us remove anything else.
            if (!isTemporaryName(std::filesystem::path(path).filename().string()) ||
                ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            if (::unlink(path.c_str()) == 0) ++removed;
        }
    });
    return removed;
}

bool AtomicFile::isTemporaryName(const std::string& name) {
    static const std::string kPrefix = ".cutloom-";
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    std::size_t at = kPrefix.size();
    const std::size_t digits = name.find_first_not_of("0123456789", at);
    if (digits == std::string::npos || digits == at || name[digits] != '-') return false;
    at = digits + 1;
    if (name.size() < at + kLetters + 1) return false;
    for (std::size_t i = 0; i < kLetters; ++i)
        if (name[at + i] < 'a' || name[at + i] > 'z') return false;
    at += kLetters;
    if (name[at] != '.') return false;
    const std::string use = name.substr(at + 1);
    for (const char* known : kUses)
        if (use == known) return true;
    return false;
}

}  // namespace cutloom
