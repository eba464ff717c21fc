#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace cutloom {

// Files named by others (a project's media, the sticker library, the settings file) are read only when they
// are local regular files, links to such files included: a FIFO would hold the reading thread for good, a
// device such as /dev/zero never ends, and a network address is no file at all.

// Whether the path names a local regular file once links are followed.
bool isLocalRegularFile(const QString& path);

struct LocalFileRead {
    std::optional<QByteArray> bytes;  // none: not read, see error
    QString error;
};

// The whole file when it is a local regular file of at most maxBytes. It is opened without blocking and
// checked on the open descriptor, so a FIFO or a device put there meanwhile is refused too, and read in
// steps, so a file that grew past the limit since is refused as well. Any thread.
LocalFileRead readLocalFile(const QString& path, qint64 maxBytes);

// Whether a new file can be made in the folder now (AtomicFile::probeFolder: permission bits, read-only
// mounts, immutable folders and full disks all answer the same way).
bool canCreateFilesIn(const QString& folder);

}  // namespace cutloom
