/*
 * Checks whether paths name regular files and reads such files whole, up to a size limit. Paths
 * are first turned into their on-disk bytes, and names that are empty or hold a zero byte are
 * refused before any system call. A read ends with either the bytes or an error text, while the
 * question of creating files is passed on to AtomicFile.
 */
#include "app_config/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstring>

#include "app_config/atomic_file.h"
#include "app_config/file_descriptor.h"
#include "app_config/local_path.h"

namespace cutloom {

bool isLocalRegularFile(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray name = localBytesOfPath(path);
    // The system call would stop at a zero byte and test a shorter name than the one given.
    if (name.contains('\0')) return false;
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

LocalFileRead readLocalFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = localBytesOfPath(path);
    if (path.isEmpty() || name.contains('\0')) return {std::nullopt, QStringLiteral("no file name")};
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, systemError(errno)};
    LocalFileRead result;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = systemError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.error = QStringLiteral("not a regular file");
    } else if (info.st_size > maxBytes) {
        result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    } else {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(info.st_size));
        char chunk[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                result.error = systemError(errno);
                break;
            }
            // Bytes are handed over only at the end of the file, so a failed read leaves no
            // partial content. An empty file gives an empty array, which differs from none.
            if (got == 0) {
                result.bytes = std::move(bytes);
                break;
            }
            // Checked before appending: a file of exactly maxBytes passes, one byte more is
            // refused.
            if (bytes.size() + got > maxBytes) {
                result.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
                break;
            }
            bytes.append(chunk, static_cast<qsizetype>(got));
        }
    }
    ::close(fd);
    return result;
}

bool canCreateFilesIn(const QString& folder) {
    return AtomicFile::probeFolder(folder);
}

}  // namespace cutloom
