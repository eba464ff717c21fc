#include "controller/works_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "app_config/app_config.h"
#include "app_config/local_file.h"
#include "app_config/local_path.h"
#include "controller/auto_save_registry.h"
#include "controller/timed_save_controller.h"
#include "controller/works_prompts.h"
#include "drawable/edit_project.h"
#include "embedder/event_loop.h"
#include "embedder/exception_text.h"
#include "l10n.h"
#include "message_registry.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "undo/change_stack.h"
#include "undo/remove_material_change.h"
#include "works/archive_source.h"
#include "works/legacy_conversions.h"
#include "works/works_error.h"
#include "works/works_file.h"
#include "works/works_legacy_file.h"
#include "works/works_writer.h"
#include "works/works_xml.h"

namespace cutloom {
namespace {

constexpr QSize kBoxSize(280, 140);
constexpr QSize kReasonBoxSize(380, 180);
constexpr int kMissingLinesShown = 6;

QString describe(const std::exception_ptr& error) {
    return QString::fromStdString(embedder::exceptionText(error));
}

QString catalogueText(const char* english, const char16_t* key) {
    return intl::MessageRegistry::instance().message(QString::fromUtf8(english), key, {});
}

}  // namespace

// Sets the busy flag for one command and stops the auto-save clock; on every way out the clock starts again
// and the flag clears. Made only when the controller is not busy.
class WorksController::Busy {
  public:
    explicit Busy(WorksController& owner) : owner_(owner), alive_(owner.lifetime_.token()) {
        owner_.busy_ = true;
        owner_.progress_ = 0;
        owner_.stopping_ = std::make_shared<std::atomic<bool>>(false);
        if (owner_.m_.timer != nullptr) owner_.m_.timer->stop();
    }
    ~Busy() {
        if (!alive_) return;
        if (owner_.m_.timer != nullptr) owner_.m_.timer->start();
        owner_.busy_ = false;
        // Resumed from the loop: their owners may end this controller.
        const std::vector<std::function<void(bool)>> waiters = std::move(owner_.idleWaiters_);
        owner_.idleWaiters_.clear();
        const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current();
        for (const std::function<void(bool)>& waiter : waiters) {
            if (loop)
                loop->post([waiter] { waiter(true); });
            else
                waiter(true);
        }
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    WorksController& owner_;
    embedder::LifetimeToken alive_;
};

WorksController::WorksController(Models models) : m_(std::move(models)) {}

WorksController::~WorksController() = default;

void WorksController::log(LogLevel level, const QString& line) const {
    if (m_.log) m_.log(level, line);
}

void WorksController::showBox(WorksBox box) {
    m_.prompts.ask(std::move(box)).detach();
}

void WorksController::stopPlayback() {
    if (ProjectPreviewController* controller = m_.project.previewController())
        controller->stop(StopCursor::KeepCursor).detach();
}

embedder::Task<void> WorksController::stopCommand() {
    if (!busy_) co_return;
    stopping_->store(true);
    embedder::CallbackAwaiter<bool> idle(
        [this](std::function<void(bool)> done) { idleWaiters_.push_back(std::move(done)); });
    const bool ended = co_await idle;
    static_cast<void>(ended);
}

// --- Open ---

embedder::Task<void> WorksController::loadWorks(QString path) {
    if (busy_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    const Busy busy(*this);
    const intl::S& s = intl::S::of(m_.texts);
    // A name the file dialog showed with U+FFFD for bytes that are not UTF-8: the file it stands for.
    path = recoverLocalPath(path);
    std::exception_ptr error;
    try {
        if (isLocalRegularFile(path)) {
            const bool opened = co_await internalReadWorks(path);
            static_cast<void>(opened);
        } else {
            // Each box is built before its co_await: GCC 12 miscompiles a braced list inside one.
            const WorksBox missingFile{kBoxSize, s.fileNoExist(), {{s.delete_(), 1}, {s.cancel(), 0}}};
            const std::optional<int> answer = co_await m_.prompts.ask(missingFile);
            if (!alive) co_return;
            if (answer == 1) m_.config.removeWorks(path);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error && alive) log(LogLevel::error, "read works error: " + describe(error));
}

embedder::Task<bool> WorksController::askToSave() {
    if (!ChangeStack::instance().isChanged()) co_return true;
    const embedder::LifetimeToken alive = lifetime_.token();
    const intl::S& s = intl::S::of(m_.texts);
    const WorksBox question{kBoxSize, s.askSave(), {{s.save(), 1}, {s.noneSave(), 2}, {s.cancel(), 0}}};
    const std::optional<int> answer = co_await m_.prompts.ask(question);
    if (!alive) co_return false;
    if (answer == 1) {
        // A save that fails or is cancelled ends the command: the changes are still only in memory.
        const bool saved = co_await internalSaveWorks();
        if (!alive) co_return false;
        co_return saved;
    }
    if (answer == 2) {
        dropAutoSaveFile();
        co_return true;
    }
    co_return false;
}

embedder::Task<bool> WorksController::internalReadWorks(QString path) {
    const embedder::LifetimeToken alive = lifetime_.token();
    const intl::S& s = intl::S::of(m_.texts);
    stopPlayback();
    const bool goOn = co_await askToSave();
    if (!goOn || !alive) co_return false;

    m_.prompts.closePopups();
    m_.prompts.showProgress(
        s.project_loading(), [this] { return progress_; }, WorksPrompts::WindowClose::Allowed);

    // The reader parses and checks the whole file before it touches the open project: on any failure the
    // project, its path and its history stay as they were.
    std::optional<WorksInfo> info;
    QString failure;
    QString convertedElsewhere;
    QString convertedEarlier;
    try {
        QString readPath = path;
        const LegacyConversions conversions(m_.legacyRecord);
        const bool legacy = isLegacyWorksFile(path);
        const std::optional<QString> earlier = legacy ? conversions.convertedFrom(path) : std::nullopt;
        WorksReader reader(
            m_.project, &m_.resources, [this](double p) { progress_ = p; }, stopping_);
        if (legacy && !earlier) {
            // The converted file goes beside the older one, or into the documents folder when that folder
            // cannot be written (the user is told where).
            QString folder;
            if (!canCreateFilesIn(QFileInfo(path).absolutePath()) && QDir().mkpath(m_.documentsFolder))
                folder = m_.documentsFolder;
            QStringList warnings;
            WorksInfo converted = co_await reader.loadClw1Works(path, folder, &warnings);
            if (!folder.isEmpty()) convertedElsewhere = converted.path;
            for (const QString& warning : warnings)
                log(LogLevel::error, warning);
            const QString unrecorded = conversions.remember(path, converted.path);
            if (!unrecorded.isEmpty())
                log(LogLevel::error,
                    "cannot record the conversion of " + shownPath(path) + ": " + unrecorded);
            info = std::move(converted);
        } else {
            if (earlier) {
                // Opened before: its converted project, with the edits saved since (the user is told).
                readPath = *earlier;
                convertedEarlier = *earlier;
            }
            info = co_await reader.read(readPath);
        }
    } catch (const WorksCancelled&) {
        // The window closes: nothing to tell.
        if (!alive) co_return false;
        m_.prompts.closeProgress();
        co_return false;
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (!alive) co_return false;
    if (!failure.isEmpty()) log(LogLevel::error, "load works error: " + failure);

    if (!info) {
        m_.prompts.closeProgress();
        // The reason, when there is one, in a box large enough for it (computed apart from any co_await:
        // GCC 12 miscompiles a conditional inside one).
        QString text = s.project_loading_failed();
        QSize size = kBoxSize;
        if (!failure.isEmpty()) {
            text += QLatin1Char('\n') + failure;
            size = kReasonBoxSize;
        }
        showBox({size, text, {{s.confirm(), 0}}});
        co_return false;
    }
    if (info->type == WorksType::versionIsUnsupported) {
        // The reader refused the file before touching anything: the open project stays open, with its path.
        m_.prompts.closeProgress();
        showBox({kBoxSize, s.project_is_unsupported(), {{s.confirm(), 0}}});
        co_return false;
    }
    if (!info->missingFiles.isEmpty()) {
        m_.prompts.closeProgress();
        const MissingBox box = missingMaterialsBox(
            info->missingFiles,
            [&s](qsizetype n, const QString& list) { return s.materialNoExist(n, list); });
        const WorksBox missing{QSize(box.width, box.height), box.text, {{s.confirm(), 0}}};
        const std::optional<int> answered = co_await m_.prompts.ask(missing);
        static_cast<void>(answered);
        if (!alive) co_return false;
    }
    // The file opened, but some of its entries had values the editor does not keep: the user hears how many
    // slices changed and what else did.
    const bool repaired = info->adjustedEntries > 0 || info->droppedEntries > 0;
    if (repaired) {
        m_.prompts.closeProgress();
        const std::int64_t others =
            info->adjustedEntries + info->droppedEntries - info->adjustedSlices - info->droppedSlices;
        QString text = s.projectRepaired(info->adjustedSlices, info->droppedSlices);
        if (others > 0) text += QLatin1Char('\n') + s.projectRepairedOthers(others);
        const WorksBox mended{kReasonBoxSize, text, {{s.confirm(), 0}}};
        const std::optional<int> answered = co_await m_.prompts.ask(mended);
        static_cast<void>(answered);
        if (!alive) co_return false;
    }

    m_.viewport.setCopiedSlice(nullptr);
    m_.viewport.setEditingSlice(nullptr);
    m_.app.setWorksPath(info->path);
    m_.app.setResourcePage(ResourcePageIndex::material);
    m_.app.setArchived(info->type == WorksType::archive);
    if (!info->path.isEmpty()) m_.config.addWorks(info->path);
    ChangeStack::instance().clearHistory();
    // The repaired project differs from its file until it is saved.
    if (repaired) ChangeStack::instance().markEditedOutsideHistory();
    noteProjectFile(info->path);
    if (!convertedElsewhere.isEmpty())
        showBox(
            {kReasonBoxSize, s.legacyConvertedElsewhere(shownPath(convertedElsewhere)), {{s.confirm(), 0}}});
    if (!convertedEarlier.isEmpty())
        showBox({kReasonBoxSize, s.legacyConvertedEarlier(shownPath(convertedEarlier)), {{s.confirm(), 0}}});

    if (info->missingFiles.isEmpty() && !repaired) {
        const bool slept = co_await embedder::sleepFor(m_.progressLinger);
        static_cast<void>(slept);
        if (!alive) co_return true;
        m_.prompts.closeProgress();
    }
    co_return true;
}

WorksController::MissingBox WorksController::missingMaterialsBox(
    const QStringList& paths, const std::function<QString(qsizetype, const QString&)>& compose) {
    MissingBox box;
    const qsizetype n = paths.size();
    const qsizetype shown = std::min<qsizetype>(kMissingLinesShown, n);
    QString list;
    // The paths as the reader resolved them (against the project's folder); one it could not resolve, and a
    // network address, is shown as written, never as a file in the process's working folder.
    for (qsizetype k = 0; k < shown; ++k)
        list += QStringLiteral("(%1) ").arg(k + 1) + paths[k] + u'\n';
    int lines = 2 + static_cast<int>(shown);
    if (n > kMissingLinesShown) {
        list += QStringLiteral("...");
        ++lines;
    }
    box.text = compose(n, list);
    box.width = std::max(static_cast<int>(calcTextSize(box.text)) + 120, 360);
    box.height = lines * 20 + 80;
    return box;
}

double WorksController::calcTextSize(const QString& text) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// --- Save ---

embedder::Task<bool> WorksController::saveWorks() {
    if (busy_) co_return false;
    const embedder::LifetimeToken alive = lifetime_.token();
    const Busy busy(*this);
    bool saved = false;
    std::exception_ptr error;
    try {
        saved = co_await internalSaveWorks();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && alive) log(LogLevel::error, "save works error: " + describe(error));
    if (!alive) co_return false;
    co_return saved;
}

embedder::Task<bool> WorksController::internalSaveWorks() {
    const embedder::LifetimeToken alive = lifetime_.token();
    const intl::S& s = intl::S::of(m_.texts);
    try {
        log(LogLevel::info, "_internalSaveWorks--filePath:" + m_.app.worksPath());
        const std::optional<QString> target = co_await saveTarget();
        if (!alive || !target) co_return false;
        const QString path = *target;
        QStringList leftOut;
        if (m_.app.isArchived()) {
            leftOut = co_await writeArchive(path);
            if (!alive) co_return false;
            m_.prompts.closeProgress();
        } else {
            WorksWriter(m_.project, &m_.resources).write(path);
        }
        settleSaved(path);
        showLeftOut(leftOut);
        co_return true;
    } catch (...) {
        const QString reason = describe(std::current_exception());
        if (!alive) co_return false;
        log(LogLevel::error, "internalSaveWorks error: " + reason);
        m_.prompts.closeProgress();
        // The project and the auto-save copy stay as they were.
        showBox({kReasonBoxSize,
                 catalogueText("File does not have write permission, Save failed", u"writeFail") +
                     QLatin1Char('\n') + reason,
                 {{s.confirm(), 0}}});
        co_return false;
    }
}

embedder::Task<std::optional<QString>> WorksController::saveTarget() {
    const embedder::LifetimeToken alive = lifetime_.token();
    const intl::S& s = intl::S::of(m_.texts);
    const QString path = m_.app.worksPath();
    if (path.isEmpty()) {
        std::optional<QString> chosen = co_await chooseTarget();
        co_return chosen;
    }
    const QString name = shownPath(QFileInfo(path).fileName());
    std::optional<int> answer = 1;
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir() && !canCreateFilesIn(folder)) {
        const WorksBox readOnly{
            kReasonBoxSize, s.folderReadOnlySave(name), {{s.saveAs(), 2}, {s.cancel(), 0}}};
        answer = co_await m_.prompts.ask(readOnly);
    } else if (stamp_ && localPathExists(path) && stampOf(path) != stamp_) {
        // Another editor (or program) wrote the file after this editor read or wrote it last.
        const WorksBox changed{kReasonBoxSize,
                               s.projectChangedOnDisk(name),
                               {{s.overwriteFile(), 1}, {s.saveAs(), 2}, {s.cancel(), 0}}};
        answer = co_await m_.prompts.ask(changed);
    }
    if (!alive) co_return std::nullopt;
    if (answer == 1) co_return path;
    if (answer != 2) co_return std::nullopt;
    std::optional<QString> chosen = co_await chooseTarget();
    co_return chosen;
}

embedder::Task<std::optional<QString>> WorksController::chooseTarget() {
    const embedder::LifetimeToken alive = lifetime_.token();
    log(LogLevel::info, QStringLiteral("_internalSaveWorks--showFilePicker"));
    const QString current = m_.app.worksPath().isEmpty() ? m_.app.worksTempPath() : m_.app.worksPath();
    const std::optional<QString> chosen =
        co_await m_.prompts.chooseSaveFile(shownPath(QFileInfo(current).fileName()));
    if (!alive) co_return std::nullopt;
    log(LogLevel::info, "_internalSaveWorks--OutputFile:" + chosen.value_or(QString()));
    if (!chosen || chosen->isEmpty()) co_return std::nullopt;
    QString path = recoverLocalPath(*chosen);
    // Only ".clw2" files open again: a name typed without it gets it.
    if (!path.endsWith(QStringLiteral(".clw2"))) path += QStringLiteral(".clw2");
    co_return path;
}

std::optional<WorksController::DiskStamp> WorksController::stampOf(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(localBytesOfPath(path).constData(), &info) != 0) return std::nullopt;
    return DiskStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void WorksController::noteProjectFile(const QString& path) {
    stamp_ = stampOf(path);
    const QString folder = QFileInfo(path).absolutePath();
    const bool readOnly = !path.isEmpty() && QFileInfo(folder).isDir() && !canCreateFilesIn(folder);
    m_.app.setWorksNotice(readOnly ? intl::S::of(m_.texts).folderReadOnly() : QString());
}

void WorksController::settleSaved(const QString& path) {
    const intl::S& s = intl::S::of(m_.texts);
    // Only now, with the project safely on disk, does the auto-save copy go.
    dropAutoSaveFile();
    m_.app.setWorksPath(path);
    m_.app.setWorksInfo(s.saveProjectSuccess(shownPath(QFileInfo(path).completeBaseName())));
    m_.config.addWorks(path);
    noteProjectFile(path);
    ChangeStack::instance().mark();
}

void WorksController::dropAutoSaveFile() {
    if (m_.autoSaves != nullptr) {
        // Only this editor's own copy: the settings may name another editor's.
        const std::optional<QString> mine = m_.autoSaves->claimedCopy();
        m_.autoSaves->release();
        if (mine && m_.config.autoSavePath() == *mine) m_.config.setAutoSavePath(QString());
        return;
    }
    const QString autoSave = m_.config.autoSavePath();
    if (autoSave.isEmpty()) return;
    // Only a file named as the editor names its copies, never a link: the settings may name anything.
    if (AutoSaveRegistry::isCopyName(QFileInfo(autoSave).fileName()) && !QFileInfo(autoSave).isSymLink())
        QFile::remove(autoSave);
    m_.config.setAutoSavePath(QString());
}

// --- Create ---

embedder::Task<void> WorksController::createWorks() {
    if (busy_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    const Busy busy(*this);
    stopPlayback();
    std::exception_ptr error;
    try {
        co_await internalCreateWorks();
    } catch (...) {
        error = std::current_exception();
    }
    if (error && alive) log(LogLevel::error, "create works error: " + describe(error));
}

embedder::Task<void> WorksController::internalCreateWorks() {
    const embedder::LifetimeToken alive = lifetime_.token();
    const intl::S& s = intl::S::of(m_.texts);
    const bool goOn = co_await askToSave();
    if (!goOn || !alive) co_return;
    const std::optional<CreateProjectInfo> info = co_await m_.prompts.createProject();
    if (!alive || !info) co_return;
    // The dialog refuses an existing file; one made meanwhile is not replaced either.
    if (QFileInfo::exists(info->path)) {
        showBox(
            {kBoxSize, catalogueText("The object file already exists", u"areadyExist"), {{s.confirm(), 0}}});
        co_return;
    }

    ChangeStack& stack = ChangeStack::instance();
    ChangeStack::Changes clearing;
    for (auto& change : m_.resources.clear())
        clearing.push_back(std::move(change));
    for (auto& change : m_.project.clear())
        clearing.push_back(std::move(change));
    for (auto& change : m_.project.clearTrack())
        clearing.push_back(std::move(change));
    stack.addGroup(std::move(clearing));
    const double width = info->size.width();
    const double height = info->size.height();
    if (width > 0 && height > 0) {
        m_.project.resetScene(static_cast<std::uint32_t>(std::lround(width)),
                              static_cast<std::uint32_t>(std::lround(height)));
        m_.project.setFixedSize(true);
    } else {
        m_.project.setFixedSize(false);
    }
    m_.app.setWorksPath(info->path);
    stack.clearHistory();
    QString failure;
    try {
        WorksWriter(m_.project, &m_.resources).write(info->path);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        log(LogLevel::error, "create works error: " + failure);
    }
    if (failure.isEmpty() && QFileInfo::exists(info->path)) {
        m_.app.setWorksInfo(s.saveProjectSuccess(QFileInfo(info->path).completeBaseName()));
        m_.app.setArchived(false);
        m_.config.addWorks(info->path);
        noteProjectFile(info->path);
        dropAutoSaveFile();
        m_.viewport.setCopiedSlice(nullptr);
        m_.viewport.setEditingSlice(nullptr);
        stack.mark();
        co_return;
    }
    const WorksBox failed{kBoxSize, s.create_failed(), {{s.confirm(), 0}}};
    const std::optional<int> answered = co_await m_.prompts.ask(failed);
    static_cast<void>(answered);
}

// --- Archive ---

embedder::Task<void> WorksController::archiveWorks() {
    if (busy_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    const Busy busy(*this);
    stopPlayback();
    std::exception_ptr error;
    try {
        co_await internalArchiveWorks();
    } catch (...) {
        error = std::current_exception();
    }
    if (!error || !alive) co_return;
    // The progress box cannot be closed by the user: close it and say what went wrong.
    m_.prompts.closeProgress();
    const QString reason = describe(error);
    log(LogLevel::error, "archive works error: " + reason);
    const intl::S& s = intl::S::of(m_.texts);
    showBox({kReasonBoxSize,
             catalogueText("Failed to create folder, current path could not be archived",
                           u"archiveWriteForbidden") +
                 QLatin1Char('\n') + reason,
             {{s.confirm(), 0}}});
}

embedder::Task<void> WorksController::internalArchiveWorks() {
    const embedder::LifetimeToken alive = lifetime_.token();
    const intl::S& s = intl::S::of(m_.texts);
    if (m_.resources.materials().empty() && m_.project.isEmpty()) {
        const WorksBox empty{kBoxSize, s.empty_cant_archived(), {{s.confirm(), 0}}};
        const std::optional<int> answered = co_await m_.prompts.ask(empty);
        static_cast<void>(answered);
        co_return;
    }
    if (ChangeStack::instance().isChanged() || m_.app.worksPath().isEmpty()) {
        const WorksBox unsaved{kBoxSize, s.hintSaveProject(), {{s.confirm(), 0}}};
        const std::optional<int> answered = co_await m_.prompts.ask(unsaved);
        static_cast<void>(answered);
        co_return;
    }
    const std::optional<QString> folder = co_await m_.prompts.chooseArchiveFolder(m_.app.worksPath());
    if (!alive || !folder || folder->isEmpty()) co_return;
    const QString target = QDir(*folder).filePath(QFileInfo(*folder).fileName() + QStringLiteral(".clw2"));
    // The dialog refuses an existing archive; never replace a project file that appeared meanwhile.
    if (QFileInfo::exists(target)) {
        showBox(
            {kBoxSize, catalogueText("The object file already exists", u"areadyExist"), {{s.confirm(), 0}}});
        co_return;
    }
    if (!QDir().mkpath(*folder)) throw WorksError("cannot make the folder \"" + folder->toStdString() + "\"");

    const QStringList leftOut = co_await writeArchive(target);
    if (!alive) co_return;
    const bool slept = co_await embedder::sleepFor(m_.progressLinger);
    static_cast<void>(slept);
    if (!alive) co_return;
    m_.prompts.closeProgress();

    m_.app.setWorksPath(target);
    m_.app.setWorksInfo(s.saveProjectSuccess(QFileInfo(target).completeBaseName()));
    m_.app.setArchived(true);
    m_.config.addWorks(target);
    noteProjectFile(target);
    m_.prompts.reveal(target);
    ChangeStack::instance().mark();
    showLeftOut(leftOut);
}

void WorksController::showLeftOut(const QStringList& leftOut) {
    if (leftOut.isEmpty()) return;
    const intl::S& s = intl::S::of(m_.texts);
    const MissingBox box = missingMaterialsBox(
        leftOut, [&s](qsizetype n, const QString& list) { return s.archiveLeftOut(n, list); });
    showBox({QSize(box.width, box.height), box.text, {{s.confirm(), 0}}});
}

embedder::Task<QStringList> WorksController::writeArchive(QString path) {
    const embedder::LifetimeToken alive = lifetime_.token();
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists())
        throw WorksError("cannot archive into \"" + folder.path().toStdString() +
                         "\": the folder does not exist");
    if (!folder.exists(QStringLiteral("resource")) && !folder.mkdir(QStringLiteral("resource")))
        throw WorksError("cannot make the folder \"" +
                         folder.filePath(QStringLiteral("resource")).toStdString() + "\"");
    auto shared = std::make_shared<std::atomic<double>>(0.0);
    progress_ = 0;
    m_.prompts.showProgress(intl::S::of(m_.texts).project_saving(), [shared] { return shared->load(); });

    // A received project may name any file of the user's as a medium: each is judged by what it is after
    // links before the document is built, and only what passes is copied.
    std::vector<ArchiveSource::Named> sources = WorksWriter(m_.project, &m_.resources).archiveSources(path);
    const std::vector<ArchiveSource::Judged> judged = co_await ArchiveSource::judge(std::move(sources));
    if (!alive) co_return QStringList();
    for (const ArchiveSource::Judged& entry : judged)
        if (!entry.verdict.copyable)
            log(LogLevel::info, "archive leaves out " + entry.source.path + ": " + entry.verdict.reason);
    auto archive = std::make_shared<const WorksWriter::Archive>(
        WorksWriter(m_.project, &m_.resources).archiveDocument(path, judged));

    // The copies run on their own thread so the window stays responsive; its progress crosses to the GUI
    // thread through an atomic, and its end is posted to the GUI thread's loop, where this coroutine resumes.
    const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current();
    using Copied = std::pair<QStringList, std::exception_ptr>;
    // A named awaiter: GCC 12 destroys the captures of a temporary one inside the co_await too early.
    embedder::CallbackAwaiter<Copied> copied([archive, shared, loop](auto done) {
        std::thread([archive, shared, loop, done = std::move(done)] {
            Copied result;
            try {
                result.first =
                    WorksWriter::copyArchiveFiles(*archive, [&shared](double p) { shared->store(p); });
            } catch (...) {
                result.second = std::current_exception();
            }
            // Copy thread -> GUI thread: the result travels as a posted task.
            loop->post([done, result] { done(result); });
        }).detach();
    });
    const Copied result = co_await copied;
    if (!alive) co_return QStringList();
    progress_ = shared->load();
    if (result.second) std::rethrow_exception(result.second);
    // The document last: a failed copy never leaves a project file naming media that are not there.
    saveWorksFile(path, archive->text);
    progress_ = 0.99;
    QStringList leftOut = archive->leftOut;
    for (const QString& changed : result.first) {
        log(LogLevel::info, "archive leaves out " + changed + ": changed since it was judged");
        if (!leftOut.contains(changed)) leftOut.append(changed);
    }
    co_return leftOut;
}

// --- Auto-save ---

QString WorksController::autoSavePathOf(const QString& folder, const QString& projectPath) {
    // The project's name as shown: a name Qt's file classes can reach whatever bytes the project's holds.
    return QDir(folder).filePath(QStringLiteral("~temp_") +
                                 shownPath(QFileInfo(projectPath).completeBaseName()) +
                                 QStringLiteral(".clw2"));
}

void WorksController::autoSaveWorks() {
    if (!ChangeStack::instance().isChanged()) return;
    // A command in progress owns the files; the clock is stopped then, this only guards a stray call.
    if (busy_) return;
    log(LogLevel::debug, QStringLiteral("ready to auto save"));
    try {
        const QString target = writeAutoSave();
        const intl::S& s = intl::S::of(m_.texts);
        m_.app.setWorksInfo(s.autoProjectSuccess(QFileInfo(target).completeBaseName()));
        m_.config.setAutoSavePath(target);
        const AppConfig::Result flushed = m_.config.flush();
        if (!flushed) log(LogLevel::debug, "autoSaveWorks error:" + flushed.error);
        log(LogLevel::debug, "autoSaveWorks path= " + target);
    } catch (...) {
        log(LogLevel::debug, "autoSaveWorks error:" + describe(std::current_exception()));
    }
}

QString WorksController::writeAutoSave() {
    const QString project = m_.app.worksPath();
    if (m_.autoSaves == nullptr) {
        const QString source = project.isEmpty() ? m_.app.worksTempPath() : project;
        const QString folder = localPathExists(source) ? QFileInfo(source).absolutePath() : m_.tempFolder;
        const QString target = autoSavePathOf(folder, source);
        WorksWriter(m_.project, &m_.resources).write(target);
        return target;
    }
    const QString untitled = QFileInfo(m_.app.worksTempPath()).fileName();
    const bool archived = m_.app.isArchived();
    std::optional<QString> target = m_.autoSaves->claim(project, untitled, archived);
    if (!target)
        throw WorksError("no auto-save copy can be made in \"" + m_.autoSaves->folder().toStdString() + "\"");
    try {
        WorksWriter(m_.project, &m_.resources).write(*target);
        return *target;
    } catch (const WorksError&) {
        // Beside the project it failed (a folder that became read-only, a full disk there): the auto-save
        // folder instead.
        if (QFileInfo(*target).absolutePath() == QFileInfo(m_.autoSaves->folder()).absoluteFilePath()) throw;
    }
    target = m_.autoSaves->claim(project, untitled, archived, AutoSaveRegistry::Place::InFolder);
    if (!target)
        throw WorksError("no auto-save copy can be made in \"" + m_.autoSaves->folder().toStdString() + "\"");
    WorksWriter(m_.project, &m_.resources).write(*target);
    return *target;
}

// --- Restore ---

bool WorksController::moveCopyOntoProject(const AutoSaveCopy& copy) const {
    if (copy.project.isEmpty()) return false;
    // Through a link to the project file, as a save writes it.
    const QFileInfo project(copy.project);
    const QString target = project.isSymLink() ? project.canonicalFilePath() : project.absoluteFilePath();
    const QFileInfo current(target);
    if (target.isEmpty() || !current.isFile() || !canCreateFilesIn(current.absolutePath())) return false;
    // A project saved after the copy was written is newer than it: it is not replaced, the copy opens as
    // unsaved edits instead.
    if (copy.written.isValid() && current.lastModified() > copy.written) return false;
    // One rename: the project file is the old one or the copy, never neither; on failure both stay.
    if (std::rename(QFile::encodeName(copy.copy).constData(), QFile::encodeName(target).constData()) != 0) {
        log(LogLevel::error, QStringLiteral("the restored copy %1 stays beside %2: %3")
                                 .arg(copy.copy, target, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

embedder::Task<bool> WorksController::restoreAutoSave(AutoSaveCopy copy) {
    if (busy_) co_return false;
    const embedder::LifetimeToken alive = lifetime_.token();
    const Busy busy(*this);
    const intl::S& s = intl::S::of(m_.texts);
    stopPlayback();
    std::exception_ptr error;
    bool restored = false;
    try {
        const bool goOn = co_await askToSave();
        if (!alive) co_return false;
        if (goOn) {
            m_.prompts.closePopups();
            m_.prompts.showProgress(
                s.project_loading(), [this] { return progress_; }, WorksPrompts::WindowClose::Allowed);
            // The copy is a plain project text with the paths as they were. Read before anything moves: a
            // copy that does not open leaves the project file as it is.
            WorksReader reader(
                m_.project, &m_.resources, [this](double p) { progress_ = p; }, stopping_);
            // Relative paths of an older copy name files beside its project, wherever the copy lies.
            const QString resolvedBeside = copy.project.isEmpty() ? copy.copy : copy.project;
            const WorksInfo info = co_await reader.loadText(readWorksFile(copy.copy), resolvedBeside);
            if (!alive) co_return false;
            bool archived = copy.archived;
            if (copy.entry.isEmpty() && !copy.project.isEmpty()) {
                // An older editor's copy: whether its project is an archive, the project file says.
                try {
                    archived = parseWorksXml(readWorksFile(copy.project)).archived;
                } catch (const std::exception&) {
                    archived = false;
                }
            }
            m_.viewport.setCopiedSlice(nullptr);
            m_.viewport.setEditingSlice(nullptr);
            m_.app.setWorksPath(copy.project);
            m_.app.setResourcePage(ResourcePageIndex::material);
            m_.app.setArchived(archived && !copy.project.isEmpty());
            if (!copy.project.isEmpty()) m_.config.addWorks(copy.project);
            if (!archived && moveCopyOntoProject(copy)) {
                // The project file holds the restored edits now, as loaded: saved, nothing pending.
                if (m_.autoSaves != nullptr) m_.autoSaves->forget(copy);
                m_.config.setAutoSavePath(QString());
                noteProjectFile(copy.project);
                ChangeStack::instance().mark();
            } else {
                noteProjectFile(copy.project);
                // The edits are in the copy only: unsaved until the user saves.
                ChangeStack::instance().markEditedOutsideHistory();
                if (m_.autoSaves != nullptr) m_.autoSaves->adopt(copy);
                m_.config.setAutoSavePath(copy.copy);
            }
            restored = true;
            m_.prompts.closeProgress();
            if (!info.missingFiles.isEmpty()) {
                const MissingBox box = missingMaterialsBox(
                    info.missingFiles,
                    [&s](qsizetype n, const QString& list) { return s.materialNoExist(n, list); });
                showBox({QSize(box.width, box.height), box.text, {{s.confirm(), 0}}});
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive) co_return false;
    bool stopped = false;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const WorksCancelled&) {
        stopped = true;
    } catch (...) {
    }
    if (stopped) {
        // The window closes; the copy stays for the next start.
        m_.prompts.closeProgress();
    } else if (error) {
        const QString reason = describe(error);
        log(LogLevel::error, "load temp works error: " + reason);
        m_.prompts.closeProgress();
        showBox(
            {kReasonBoxSize, s.project_loading_failed() + QLatin1Char('\n') + reason, {{s.confirm(), 0}}});
    }
    co_return restored;
}

}  // namespace cutloom
