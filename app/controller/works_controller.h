#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "controller/auto_save_copy.h"
#include "controller/works_prompts.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "works/works_reader.h"

class QObject;

namespace cutloom {

class AppConfig;
class AppModel;
class AutoSaveRegistry;
class EditProject;
class ResourceModel;
class TimedSaveController;
class TrackViewportModel;

// The project-file commands of the editor: open, save (asking for a file when untitled), create, archive,
// and the periodic auto-save copy. Each command wraps the file work of WorksReader and WorksWriter with the
// questions around it (WorksPrompts) and the bookkeeping of the shared models: the open path and status text
// (AppModel), the recent list and the auto-save file (AppConfig), the undo history and its saved mark.
//
// Open, save, create and archive run one at a time: while one runs (it waits for the user, the disk or the
// copies), the others do nothing and save answers false. Each stops the auto-save clock for its length. The
// auto-save itself runs only between commands, and is one synchronous write, so it never interleaves with a
// save; its copy is removed only by a save that succeeded.
//
// Nothing is lost on the way: a file that cannot be opened leaves the open project and its path as they
// were; "Save" in the ask-to-save question that fails or is cancelled ends the command; create and archive
// never replace an existing project file. A save never silently replaces what another editor saved: when
// the project file changed on disk since this editor last read or wrote it, the user chooses to overwrite
// it, save as a new file or cancel. A project in a folder that cannot be written says so (AppModel's notice)
// from the moment it opens, its save offers another place, and its auto-save copy goes into the auto-save
// folder instead. The controller lives on the GUI thread; its commands are member coroutines guarded by
// its lifetime, and the models must outlive it.
class WorksController {
  public:
    enum class LogLevel { error, info, debug };
    struct Models {
        AppModel& app;
        AppConfig& config;
        ResourceModel& resources;
        EditProject& project;
        TrackViewportModel& viewport;
        WorksPrompts& prompts;
        TimedSaveController* timer = nullptr;  // none: no auto-save clock to stop
        const QObject* texts = nullptr;        // below the localization scope of the interface's texts
        std::function<void(LogLevel level, const QString& line)> log{};
        // Who owns which auto-save copy among the user's editors (the restore offer's source). None: the
        // copy is "~temp_<name>.clw2" beside the project, or in tempFolder for an untitled one.
        AutoSaveRegistry* autoSaves = nullptr;
        // Where an untitled project's auto-save copy goes when there is no registry.
        QString tempFolder{};
        // Where an older project from a read-only folder is converted to.
        QString documentsFolder{};
        // The record of older projects converted (LegacyConversions), so that opening one again opens its
        // converted project; empty: none kept, every opening converts.
        QString legacyRecord{};
        // How long the loading progress stays after a clean open.
        std::chrono::milliseconds progressLinger{1000};
    };

    explicit WorksController(Models models);
    ~WorksController();
    WorksController(const WorksController&) = delete;
    WorksController& operator=(const WorksController&) = delete;

    embedder::Task<void> loadWorks(QString path);
    embedder::Task<bool> saveWorks();
    embedder::Task<void> createWorks();
    embedder::Task<void> archiveWorks();
    // Opens an orphaned auto-save copy (taken from the registry) as the project it belongs to. The copy is
    // read first; then, for a titled project whose folder takes new files, it is moved onto the project file
    // with one rename and that file is the open project, saved. Otherwise (an untitled project, a read-only
    // folder, an archive, whose copy is no archive, a project file saved after the copy was written, a
    // rename that fails) the project file is not touched and the copy opens with its edits unsaved: an
    // untitled project stays untitled (its first save asks where), an archive stays an archive, and the copy
    // becomes this editor's own, so it stays until a save succeeds. Asks to save unsaved changes first. False
    // when nothing was opened; the copy then stays.
    embedder::Task<bool> restoreAutoSave(AutoSaveCopy copy);
    // Throws this editor's auto-save copy away (the user chose not to keep the changes).
    void discardAutoSave() { dropAutoSaveFile(); }
    // Writes this editor's "~temp_" copy when there are unsaved changes: beside the project when its folder
    // takes new files, else (and for an untitled project) in the auto-save folder; synchronous, errors only
    // logged.
    void autoSaveWorks();

    bool isBusy() const { return busy_; }
    // Stops the command that runs: an opening ends at its next step with the open project untouched (the
    // window is closing); a command that waits for the user or the disk ends as it ends. Completes once no
    // command runs.
    embedder::Task<void> stopCommand();
    // The progress the reader or the writer last reported, 0 to 1.
    double progress() const { return progress_; }

    // The auto-save file of a project file: its folder, "~temp_" + its base name + ".clw2".
    static QString autoSavePathOf(const QString& folder, const QString& projectPath);
    // The missing-materials box (and the archive's left-out box): the text and size for these paths, shown
    // as given.
    struct MissingBox {
        QString text;
        int width = 0;
        int height = 0;
    };
    // compose makes the whole text from the number of paths and their numbered list.
    static MissingBox missingMaterialsBox(const QStringList& paths,
                                          const std::function<QString(qsizetype, const QString&)>& compose);
    // Width of a text in one line at 12 px (its widest line when it holds several).
    static double calcTextSize(const QString& text);

  private:
    class Busy;
    // What identifies the project file's content on disk: a save by another editor (a new file renamed
    // over it) or an edit in place changes it.
    struct DiskStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const DiskStamp&) const = default;
    };
    static std::optional<DiskStamp> stampOf(const QString& path);
    // The open project file as read or written now: its stamp and the read-only notice.
    void noteProjectFile(const QString& path);
    // Where a save goes: the open path, or a chosen one when the project is untitled, its folder cannot be
    // written or its file changed on disk and the user asks for another; none when the user cancels.
    embedder::Task<std::optional<QString>> saveTarget();
    embedder::Task<std::optional<QString>> chooseTarget();
    // Writes the auto-save copy; answers its path. Raises WorksError.
    QString writeAutoSave();
    embedder::Task<bool> internalReadWorks(QString path);
    embedder::Task<bool> internalSaveWorks();
    embedder::Task<void> internalCreateWorks();
    embedder::Task<void> internalArchiveWorks();
    // Asks to save unsaved changes: true when the command may go on.
    embedder::Task<bool> askToSave();
    // Writes the archive: the media judged, the copies on a worker thread while the window stays
    // responsive, then the document. Answers the files left out (see WorksWriter::Archive).
    embedder::Task<QStringList> writeArchive(QString path);
    // Tells the user which files an archive left where they were.
    void showLeftOut(const QStringList& leftOut);
    void dropAutoSaveFile();
    // Moves a restored copy onto its project file (see restoreAutoSave); false when it is not to be moved or
    // the move failed (both files then stay).
    bool moveCopyOntoProject(const AutoSaveCopy& copy) const;
    void settleSaved(const QString& path);
    void stopPlayback();
    void showBox(WorksBox box);
    void log(LogLevel level, const QString& line) const;

    Models m_;
    std::optional<DiskStamp> stamp_;  // of the open project file, as this editor last read or wrote it
    // Set by stopCommand (GUI thread); each command gets a new one, shared with the reader it runs, whose
    // parse thread reads it (a parse left running by a stopped command keeps its own).
    WorksReader::Stop stopping_ = std::make_shared<std::atomic<bool>>(false);
    // stopCommand's, resumed when the command ends.
    std::vector<std::function<void(bool)>> idleWaiters_;
    bool busy_ = false;
    double progress_ = 0;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
