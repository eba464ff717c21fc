#include "app_config/app_config.h"

#include "app_config/local_file.h"
#include "app_config/local_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "app_config/atomic_file.h"
#include "app_config/local_file.h"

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

// A missing entry is an empty optional, which equals no string, so it reads as false just as "0",
// "true" or "01" do.
bool flag(const IniDocument& parsed, QStringView section, QStringView key) {
    return parsed.value(section, key) == QStringLiteral("1");
}

QString flagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Whether the link at path names settings the user keeps elsewhere: an ".ini" file that reads as settings.
bool linksToSettings(const QString& path) {
    // Empty when the link dangles; otherwise links are fully resolved, so the suffix tested is the
    // final file's: AppConfig.ini pointing at notes.txt is refused.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || !target.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive)) return false;
    const LocalFileRead file = readLocalFile(target, AppConfig::kMaxFileBytes);
    return file.bytes && AppConfig::readsAsSettings(*file.bytes);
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

// Stricter than readFile(), which tolerates bad lines: here one skipped line means no, since the
// answer decides whether flush() writes over the file behind a link.
bool AppConfig::readsAsSettings(const QByteArray& bytes) {
    if (bytes.contains('\0')) return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts only on this assignment to a QString; before it, hasError() has nothing
    // to report.
    const QString text = decoder(bytes);
    if (decoder.hasError()) return false;
    const IniDocument parsed = IniDocument::parse(QStringView(text));
    if (parsed.skippedLines() > 0) return false;
    // An empty or comment-only file gets this far without a skipped line, but has no known section
    // and is refused.
    for (const QStringView known : {kWorksHistory, kAutoSave, kDirHistory, kAlignment, kAudio})
        if (parsed.findSection(known) != nullptr) return true;
    return false;
}

AppConfig::AppConfig(const IniDocument& parsed, QString configPath, QObject* parent)
    : QObject(parent), configPath_(std::move(configPath)) {
    if (const IniDocument::Section* works = parsed.findSection(kWorksHistory)) {
        // An entry whose file is absent now is dropped, and the next flush() makes that permanent;
        // the rest close up, so works1 becomes works0 when works0 is gone.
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

// Paths are matched as plain text: with a, b, c in the list, adding c gives c, a, b, while another
// spelling of c would become a fourth entry.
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
        // Both paths are made absolute and cleaned, so /p/./a and /p/a compare equal; links are
        // not resolved.
        const QString from = QDir::cleanPath(QFileInfo(oldPath).absoluteFilePath());
        const QFileInfo to(QDir::cleanPath(QFileInfo(newPath).absoluteFilePath()));
        // completeBaseName() is what precedes the last dot, so a name such as ".cut" counts as
        // empty.
        if (to.completeBaseName().isEmpty()) return Result::failure(QStringLiteral("The new name is empty."));
        if (to.absolutePath() != QFileInfo(from).absolutePath())
            return Result::failure(QStringLiteral("A new name cannot move the project to another folder."));
        // The same path spelled differently skips the rename, which would find its own name taken;
        // the entry below still takes the new spelling.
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
    // Starts empty, so entries of the old file that no field holds are not carried over.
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
    // The user's file behind a careless link is never written over with the settings.
    Result result;
    AtomicFile::Links links = AtomicFile::Links::WriteThrough;
    if (QFileInfo(configPath_).isSymLink() && !linksToSettings(configPath_)) {
        links = AtomicFile::Links::ReplaceLink;
        // Composed before the write, while the link can still be asked for its target; if the
        // write fails, the link remains and the notice is dropped.
        result.notice = QStringLiteral(
                            "the settings file %1 was a link to %2, which holds no settings: the link "
                            "is replaced by a file of its own")
                            .arg(configPath_, QFileInfo(configPath_).symLinkTarget());
    }
    const AtomicFile::Result written = AtomicFile::replace(configPath_, bytes, links);
    if (!written) return Result::failure(written.error);
    if (!result.notice.isEmpty()) qWarning("settings: %s", qUtf8Printable(result.notice));
    return result;
}

}  // namespace cutloom
