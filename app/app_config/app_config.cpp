#include "app_config/app_config.h"

#include "app_config/local_file.h"
#include "app_config/local_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cutloom {

namespace {

constexpr QStringView kWorksHistory = u"WorksHistory";
constexpr QStringView kAutoSave = u"AutoSave";
constexpr QStringView kDirHistory = u"DirHistory";
constexpr QStringView kAlignment = u"Alignment";
constexpr QStringView kAudio = u"Audio";

QString text(const IniDocument& parsed, QStringView section, QStringView key) {
    return parsed.value(section, key).value_or(QString());
}

bool flag(const IniDocument& parsed, QStringView section, QStringView key) {
    return parsed.value(section, key) == QStringLiteral("1");
}

QString flagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

QString AppConfig::defaultPath() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(configHome)) configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + u'/' + kFolderName.toString() + u'/' + kFileName.toString();
}

IniDocument AppConfig::readFile(const QString& path) {
    // A folder that cannot be made shows later, when flush() fails; reading goes on with an empty file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Start-up waits for this read: only a regular file of a sane size is read, never a FIFO or a device.
    const LocalFileRead file = readLocalFile(path, kMaxFileBytes);
    if (!file.bytes) return {};
    return IniDocument::parse(*file.bytes);
}

AppConfig::AppConfig(const IniDocument& parsed, QString configPath, QObject* parent)
    : QObject(parent), configPath_(std::move(configPath)) {
    if (const IniDocument::Section* works = parsed.findSection(kWorksHistory)) {
        for (const IniDocument::Entry& entry : works->entries)
            if (isLocalRegularFile(entry.value)) worksHistory_.append(entry.value);
    }
    autoSavePath_ = text(parsed, kAutoSave, u"path");
    createDir_ = text(parsed, kDirHistory, u"create");
    exportDir_ = text(parsed, kDirHistory, u"export");
    archiveDir_ = text(parsed, kDirHistory, u"archive");
    autoAlignment_ = flag(parsed, kAlignment, u"autoAlignment");
    dontPrompt_ = flag(parsed, kAlignment, u"dontPrompt");
    inputDevice_ = text(parsed, kAudio, u"InputDevice");
    showWaveform_ = flag(parsed, kAudio, u"Waveform");
    whisperModels_ = text(parsed, kAudio, u"whisperModels");
}

void AppConfig::addWorks(const QString& path) {
    worksHistory_.removeOne(path);
    worksHistory_.prepend(path);
    emit changed();
}

void AppConfig::removeWorks(const QString& path) {
    worksHistory_.removeOne(path);
    emit changed();
}

AppConfig::Result AppConfig::renameWorks(const QString& oldPath, const QString& newPath) {
    const qsizetype index = worksHistory_.indexOf(oldPath);
    if (index >= 0) {
        const QString from = QDir::cleanPath(QFileInfo(oldPath).absoluteFilePath());
        const QFileInfo to(QDir::cleanPath(QFileInfo(newPath).absoluteFilePath()));
        if (to.completeBaseName().isEmpty()) return Result::failure(QStringLiteral("The new name is empty."));
        if (to.absolutePath() != QFileInfo(from).absolutePath())
            return Result::failure(QStringLiteral("A new name cannot move the project to another folder."));
        if (to.absoluteFilePath() != from) {
            // Another project is never replaced; the name may hold bytes that are not UTF-8.
            const QString error = renameLocalFile(from, to.absoluteFilePath());
            if (!error.isEmpty()) return Result::failure(error);
        }
        worksHistory_[index] = newPath;
    }
    emit changed();
    return {};
}

IniDocument AppConfig::toDocument() const {
    IniDocument document;
    document.section(kWorksHistory.toString());
    for (qsizetype i = 0; i < worksHistory_.size(); ++i)
        document.append(kWorksHistory.toString(), QStringLiteral("works%1").arg(i), worksHistory_[i]);
    document.append(kAutoSave.toString(), QStringLiteral("path"), autoSavePath_);
    document.append(kDirHistory.toString(), QStringLiteral("create"), createDir_);
    document.append(kDirHistory.toString(), QStringLiteral("export"), exportDir_);
    document.append(kDirHistory.toString(), QStringLiteral("archive"), archiveDir_);
    document.append(kAlignment.toString(), QStringLiteral("autoAlignment"), flagText(autoAlignment_));
    document.append(kAlignment.toString(), QStringLiteral("dontPrompt"), flagText(dontPrompt_));
    document.append(kAudio.toString(), QStringLiteral("InputDevice"), inputDevice_);
    document.append(kAudio.toString(), QStringLiteral("Waveform"), flagText(showWaveform_));
    document.append(kAudio.toString(), QStringLiteral("whisperModels"), whisperModels_);
    return document;
}

AppConfig::Result AppConfig::flush() const {
    const QString folder = QFileInfo(configPath_).absolutePath();
    if (!QDir().mkpath(folder))
        return Result::failure(QStringLiteral("Cannot make the folder %1.").arg(folder));
    const QByteArray bytes = toDocument().toUtf8();
    // The save file writes through a link to its target. A link to a regular file (kept elsewhere by the
    // user) is written through; a link to anything else (a FIFO, a device) goes, and a file takes its place:
    // replacing its target would replace a device node when the editor runs with the rights to.
    const QFileInfo info(configPath_);
    if (info.isSymLink() && !isLocalRegularFile(configPath_) && !QFile::remove(configPath_))
        return Result::failure(QStringLiteral("Cannot replace the link %1.").arg(configPath_));
    QSaveFile file(configPath_);
    if (!file.open(QIODevice::WriteOnly)) return Result::failure(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return Result::failure(error);
    }
    if (!file.commit()) return Result::failure(file.errorString());
    return {};
}

}  // namespace cutloom
