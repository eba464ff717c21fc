#include "controller/auto_save_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>

#include "app_config/ini_document.h"
#include "app_config/local_file.h"
#include "app_config/local_path.h"

namespace cutloom {

namespace {

constexpr QStringView kSection = u"AutoSave";
constexpr int kMaxNames = 1000;
constexpr qint64 kMaxEntryBytes = 64 * 1024;

QByteArray fileName(const QString& path) {
    return QFile::encodeName(path);
}

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QDateTime modified(const QString& path) {
    return QFileInfo(path).lastModified();
}

const QString kCopyPrefix = QStringLiteral("~temp_");
const QString kCopySuffix = QStringLiteral(".clw2");

// The project an older editor's copy stands for: the copy's name without "~temp_" beside it; none (untitled)
// when no such file exists.
QString projectOfOlderCopy(const QString& copy) {
    const QFileInfo info(copy);
    if (!info.fileName().startsWith(kCopyPrefix)) return {};
    const QString project = info.path() + u'/' + info.fileName().mid(kCopyPrefix.size());
    return QFileInfo(project).isFile() ? project : QString();
}

// A regular file of this user, judged as it is on disk (a link is none).
bool isOwnRegularFile(const QString& path) {
    struct stat info {};
    return ::lstat(fileName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid();
}

// "~temp_<name>.clw2", then "~temp_<name> (2).clw2", ...
QString copyName(const QString& base, int n) {
    return QStringLiteral("~temp_") + base + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()) +
           QStringLiteral(".clw2");
}

}  // namespace

AutoSaveRegistry::AutoSaveRegistry(QString folder) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
}

AutoSaveRegistry::~AutoSaveRegistry() {
    if (claim_) ::close(claim_->fd);
    for (auto& [entry, held] : taken_)
        if (held.fd >= 0) ::close(held.fd);
}

QString AutoSaveRegistry::entryOf(const QString& copy) const {
    const QByteArray hash =
        QCryptographicHash::hash(absoluteClean(copy).toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder_ + u'/' + QString::fromLatin1(hash) + QStringLiteral(".autosave");
}

bool AutoSaveRegistry::writeEntry(int fd, const AutoSaveCopy& copy) {
    IniDocument document;
    document.append(kSection.toString(), QStringLiteral("copy"), copy.copy);
    document.append(kSection.toString(), QStringLiteral("project"), copy.project);
    document.append(kSection.toString(), QStringLiteral("archived"),
                    copy.archived ? QStringLiteral("1") : QStringLiteral("0"));
    const QByteArray bytes = document.toUtf8();
    if (::ftruncate(fd, 0) != 0) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::pwrite(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done),
                     static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += wrote;
    }
    return ::fsync(fd) == 0;
}

std::optional<AutoSaveCopy> AutoSaveRegistry::readEntry(int fd, const QString& entry) {
    QByteArray bytes;
    char chunk[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, got);
        at += got;
        if (bytes.size() > kMaxEntryBytes) return std::nullopt;
    }
    const IniDocument document = IniDocument::parse(bytes);
    AutoSaveCopy copy;
    copy.copy = document.value(kSection, u"copy").value_or(QString());
    copy.project = document.value(kSection, u"project").value_or(QString());
    copy.archived = document.value(kSection, u"archived") == QStringLiteral("1");
    copy.entry = entry;
    if (copy.copy.isEmpty()) return std::nullopt;
    return copy;
}

int AutoSaveRegistry::createEntry(const QString& entry, const AutoSaveCopy& copy) {
    // Locked and written under a name of its own first: under its final name it is never seen unlocked.
    const QString temporary = folder_ + QStringLiteral("/.entry-") +
                              QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    const int fd = ::open(fileName(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    AutoSaveCopy written = copy;
    written.entry = entry;
    const bool ready = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeEntry(fd, written);
    const bool linked = ready && ::link(fileName(temporary).constData(), fileName(entry).constData()) == 0;
    ::unlink(fileName(temporary).constData());
    if (!linked) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int AutoSaveRegistry::lockFree(const QString& entry) {
    const int fd = ::open(fileName(entry).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat info {};
    // Held by a running editor, or removed by another one while this one looked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0 ||
        !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QString> AutoSaveRegistry::claim(const QString& project, const QString& untitledName,
                                               bool archived, Place place) {
    if (claim_ && claim_->copy.project == project && claim_->copy.archived == archived &&
        (place == Place::BesideProject ||
         QFileInfo(claim_->copy.copy).absolutePath() == absoluteClean(folder_)))
        return claim_->copy.copy;
    if (claim_) release();

    const QString projectFolder = QFileInfo(project).absolutePath();
    const QString folder =
        !project.isEmpty() && place == Place::BesideProject && canCreateFilesIn(projectFolder) ? projectFolder
                                                                                               : folder_;
    // The project's name as shown: the copy's name is one Qt's file classes reach, whatever bytes the
    // project's holds (the record names the project itself exactly).
    const QString base = shownPath(QFileInfo(project.isEmpty() ? untitledName : project).completeBaseName());
    for (int n = 1; n <= kMaxNames; ++n) {
        const QString copy = absoluteClean(QDir(folder).filePath(copyName(base, n)));
        const QString entry = entryOf(copy);
        AutoSaveCopy wanted{copy, project, archived, {}, entry};
        int fd = createEntry(entry, wanted);
        if (fd >= 0) {
            // A file of that name that no record names is somebody else's (an older editor's copy waiting
            // for its offer): never written over.
            if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink()) {
                ::unlink(fileName(entry).constData());
                ::close(fd);
                continue;
            }
        } else {
            // A record exists: a running editor's (locked), or an orphan's whose copy waits for its offer.
            fd = lockFree(entry);
            if (fd < 0) continue;
            const std::optional<AutoSaveCopy> recorded = readEntry(fd, entry);
            const QString named = recorded ? recorded->copy : copy;
            if (QFileInfo::exists(named) || QFileInfo::exists(copy) || !writeEntry(fd, wanted)) {
                ::close(fd);
                continue;
            }
        }
        claim_ = Held{fd, wanted};
        return copy;
    }
    return std::nullopt;
}

std::optional<QString> AutoSaveRegistry::claimedCopy() const {
    if (!claim_) return std::nullopt;
    return claim_->copy.copy;
}

bool AutoSaveRegistry::isCopyName(const QString& name) {
    return name.size() > kCopyPrefix.size() + kCopySuffix.size() && name.startsWith(kCopyPrefix) &&
           name.endsWith(kCopySuffix) && !name.contains(u'/');
}

bool AutoSaveRegistry::isCopy(const QString& path) const {
    const QFileInfo info(path);
    if (!isCopyName(info.fileName()) || !isOwnRegularFile(path)) return false;
    const QString folder = QDir::cleanPath(info.absolutePath());
    if (folder == absoluteClean(folder_) || folder == absoluteClean(QDir::tempPath())) return true;
    // Beside its project: "~temp_<name> (n).clw2" stands for "<name>.clw2" (an older editor's has no " (n)").
    QString base = info.fileName().mid(kCopyPrefix.size());
    base.chop(kCopySuffix.size());
    static const QRegularExpression kNumbered(QStringLiteral(" \\([0-9]+\\)$"));
    const QString unnumbered = QString(base).remove(kNumbered);
    for (const QString& name : {base, unnumbered})
        if (QFileInfo(folder + u'/' + name + kCopySuffix).isFile()) return true;
    return false;
}

bool AutoSaveRegistry::isRecordedCopy(const AutoSaveCopy& copy) const {
    const QFileInfo info(copy.copy);
    if (!isCopyName(info.fileName()) || !isOwnRegularFile(copy.copy)) return false;
    // Where claim() puts copies: the registry folder, or beside the project (which may be gone since).
    const QString folder = QDir::cleanPath(info.absolutePath());
    return folder == absoluteClean(folder_) ||
           (!copy.project.isEmpty() && folder == QDir::cleanPath(QFileInfo(copy.project).absolutePath()));
}

void AutoSaveRegistry::drop(Held& held, bool removeCopy) {
    // The copy first: a crash in between leaves a record without a copy, which the next start clears. Only
    // a copy of ours: a record never makes the editor remove anything else.
    if (removeCopy && isCopyName(QFileInfo(held.copy.copy).fileName()) && isOwnRegularFile(held.copy.copy))
        QFile::remove(held.copy.copy);
    if (!held.copy.entry.isEmpty()) ::unlink(fileName(held.copy.entry).constData());
    if (held.fd >= 0) ::close(held.fd);
    held.fd = -1;
}

void AutoSaveRegistry::release() {
    if (!claim_) return;
    drop(*claim_, true);
    claim_.reset();
}

std::vector<AutoSaveCopy> AutoSaveRegistry::takeOrphans(const QString& olderCopy) {
    const QDir folder(folder_);
    // Records half made by an editor that ended meanwhile.
    for (const QString& name :
         folder.entryList({QStringLiteral(".entry-*.tmp")}, QDir::Files | QDir::Hidden)) {
        const int fd = lockFree(folder.filePath(name));
        if (fd < 0) continue;
        ::unlink(fileName(folder.filePath(name)).constData());
        ::close(fd);
    }
    for (const QString& name : folder.entryList({QStringLiteral("*.autosave")}, QDir::Files)) {
        const QString entry = folder.filePath(name);
        if (taken_.count(entry) != 0 || (claim_ && claim_->copy.entry == entry)) continue;
        const int fd = lockFree(entry);
        if (fd < 0) continue;
        std::optional<AutoSaveCopy> copy = readEntry(fd, entry);
        if (!copy || !isRecordedCopy(*copy)) {
            // Its copy is gone (saved, thrown away, or never written), or the record names something that is
            // no copy of ours: nothing to offer, the file (if any) left alone.
            ::unlink(fileName(entry).constData());
            ::close(fd);
            continue;
        }
        copy->written = modified(copy->copy);
        taken_[entry] = Held{fd, *copy};
    }
    // The settings' copy only when it is one: hand-edited, synced or restored settings may name a project or
    // any other file of the user's, which is never offered (nor deleted by a "Discard").
    if (!olderCopy.isEmpty() && isCopy(olderCopy) && !QFileInfo::exists(entryOf(olderCopy))) {
        const AutoSaveCopy older{olderCopy, projectOfOlderCopy(olderCopy), false, modified(olderCopy),
                                 QString()};
        taken_[QStringLiteral("older:") + olderCopy] = Held{-1, older};
    }
    std::vector<AutoSaveCopy> orphans;
    for (const auto& [entry, held] : taken_)
        orphans.push_back(held.copy);
    std::stable_sort(orphans.begin(), orphans.end(),
                     [](const AutoSaveCopy& a, const AutoSaveCopy& b) { return a.written > b.written; });
    return orphans;
}

void AutoSaveRegistry::adopt(const AutoSaveCopy& orphan) {
    const QString key = orphan.entry.isEmpty() ? QStringLiteral("older:") + orphan.copy : orphan.entry;
    const auto found = taken_.find(key);
    if (found == taken_.end()) return;
    Held held = found->second;
    taken_.erase(found);
    if (claim_) release();
    if (held.fd < 0) {
        // An older editor's copy gets a record now, so it is this editor's from here on.
        held.copy.entry = entryOf(held.copy.copy);
        held.fd = createEntry(held.copy.entry, held.copy);
        if (held.fd < 0) held.copy.entry.clear();
    }
    claim_ = held;
}

void AutoSaveRegistry::forget(const AutoSaveCopy& orphan) {
    const QString key = orphan.entry.isEmpty() ? QStringLiteral("older:") + orphan.copy : orphan.entry;
    const auto found = taken_.find(key);
    if (found == taken_.end()) return;
    drop(found->second, false);
    taken_.erase(found);
}

void AutoSaveRegistry::discard(const AutoSaveCopy& orphan) {
    const QString key = orphan.entry.isEmpty() ? QStringLiteral("older:") + orphan.copy : orphan.entry;
    const auto found = taken_.find(key);
    if (found == taken_.end()) return;
    drop(found->second, true);
    taken_.erase(found);
}

}  // namespace cutloom
