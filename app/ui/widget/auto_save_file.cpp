/*
 * Works out from the path alone which project file an auto-save copy belongs to, then puts the
 * copy there with a single rename call.
 */
#include "ui/widget/auto_save_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cutloom {

QString restoreTargetOf(const QString& autoSavePath) {
    static const QString kPrefix = QStringLiteral("~temp_");
    const QFileInfo info(autoSavePath);
    QString name = info.fileName();
    if (name.startsWith(kPrefix)) name.remove(0, kPrefix.size());
    return info.path() + u'/' + name;
}

QString replaceWithAutoSave(const QString& autoSavePath, const QString& target) {
    if (std::rename(QFile::encodeName(autoSavePath).constData(), QFile::encodeName(target).constData()) == 0)
        return {};
    // Saved at once, because building the text could overwrite errno.
    const int error = errno;
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace cutloom
