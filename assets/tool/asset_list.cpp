/*
 * Writes generated files below one output folder and remembers their relative paths in the order
 * they arrive. write and adopt add to paths_, save puts that list on disk, and the static
 * resourceFile later reads such lists back and turns them into resource entries. So save must
 * follow the last write or adopt, and the lists must exist before resourceFile runs.
 */
#include "asset_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

}  // namespace

AssetList::AssetList(QString outputDir) : outputDir_(std::move(outputDir)) {}

QString AssetList::absolute(const QString& path) const {
    return outputDir_ + QLatin1Char('/') + path;
}

void AssetList::write(const QString& path, const QByteArray& bytes) {
    const QString target = absolute(path);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        fail(QStringLiteral("cannot create the folder of ") + target);
    QSaveFile file(target);
    // QSaveFile replaces the target only at commit, and the short circuit reaches commit only
    // after a complete write, so a failure leaves an earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(target, file.errorString()));
    // Comes last, so a path whose write threw is not listed.
    paths_.append(path);
}

void AssetList::adopt(const QString& path) {
    const QFileInfo info(absolute(path));
    if (!info.isFile() || info.size() == 0) fail(QStringLiteral("missing or empty: ") + info.filePath());
    paths_.append(path);
}

void AssetList::save(const QString& listName) const {
    QByteArray text;
    for (const QString& path : paths_)
        text += path.toUtf8() + '\n';
    QSaveFile file(absolute(listName));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        fail(QStringLiteral("cannot write the list ") + file.fileName());
}

QByteArray AssetList::resourceFile(const QString& outputDir, const QStringList& listNames) {
    QByteArray qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString& listName : listNames) {
        const QList<QByteArray> lines = readFile(outputDir + QLatin1Char('/') + listName).split('\n');
        for (const QByteArray& line : lines) {
            // save ends every path with a newline, so the split leaves an empty last piece.
            if (line.isEmpty()) continue;
            // Escaped, though asset paths hold no markup characters.
            const QByteArray escaped = QString::fromUtf8(line).toHtmlEscaped().toUtf8();
            qrc += "  <file alias=\"" + escaped + "\">" + escaped + "</file>\n";
        }
    }
    qrc += "</qresource>\n</RCC>\n";
    return qrc;
}
