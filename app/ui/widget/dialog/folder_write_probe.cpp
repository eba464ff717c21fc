#include "folder_write_probe.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace cutloom {

bool canWriteInto(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    // QTemporaryFile opens with O_CREAT | O_EXCL under a random name: an existing file is never touched.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tmp.XXXXXX.bin")));
    probe.setAutoRemove(true);
    if (!probe.open()) return false;
    const QByteArray text("test");
    const bool written = probe.write(text) == text.size() && probe.flush();
    const bool found = QFileInfo::exists(probe.fileName());
    probe.close();
    probe.remove();  // also done by the destructor; a folder that lets us write but not delete still takes
                     // the export
    return written && found;
}

}  // namespace cutloom
