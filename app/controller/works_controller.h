#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "controller/works_prompts.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "works/works_reader.h"

class QObject;

namespace cutloom {

class AppConfig;
class AppModel;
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
// never replace an existing project file. The controller lives on the GUI thread; its commands are member
// coroutines guarded by its lifetime, and the models must outlive it.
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
        // Where an untitled project's auto-save copy goes when its own folder does not exist.
        QString tempFolder{};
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
    // Writes the "~temp_" copy beside the project (in the temporary folder for an untitled one) when there
    // are unsaved changes; synchronous, errors only logged.
    void autoSaveWorks();

    bool isBusy() const { return busy_; }
    // The progress the reader or the writer last reported, 0 to 1.
    double progress() const { return progress_; }

    // The auto-save file of a project file: its folder, "~temp_" + its base name + ".clw2".
    static QString autoSavePathOf(const QString& folder, const QString& projectPath);
    // The missing-materials box: the text and size for these paths (relative ones made absolute).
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
    embedder::Task<bool> internalReadWorks(QString path);
    embedder::Task<bool> internalSaveWorks();
    embedder::Task<void> internalCreateWorks();
    embedder::Task<void> internalArchiveWorks();
    // Asks to save unsaved changes: true when the command may go on.
    embedder::Task<bool> askToSave();
    // Writes the archive: document, then the copies on a worker thread while the window stays responsive.
    embedder::Task<void> writeArchive(QString path);
    void dropAutoSaveFile();
    void settleSaved(const QString& path);
    void stopPlayback();
    void showBox(WorksBox box);
    void log(LogLevel level, const QString& line) const;

    Models m_;
    bool busy_ = false;
    double progress_ = 0;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
