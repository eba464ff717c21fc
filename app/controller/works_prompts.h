#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QList>
#include <QSize>
#include <QString>

#include "embedder/task.h"
#include "ui/widget/dialog/create_project_info.h"

namespace cutloom {

// One message box of the project-file commands: its size, its text and its buttons left to right (label and
// the result the button answers).
struct WorksBox {
    QSize size;
    QString message;
    QList<std::pair<QString, int>> buttons;
};

// Everything the project-file commands ask of the user or show, so that the commands run the same with the
// editor's dialogs (WorksDialogPrompts) and with scripted answers. GUI thread only. A Task answers once the
// user has answered; none means the box or dialog was closed without an answer.
class WorksPrompts {
  public:
    virtual ~WorksPrompts() = default;

    // A modal message box titled "Hint"; none when closed with its close button.
    virtual embedder::Task<std::optional<int>> ask(WorksBox box) = 0;
    // The save-file chooser for an untitled project, proposing the file name; none when cancelled.
    virtual embedder::Task<std::optional<QString>> chooseSaveFile(QString suggestedName) = 0;
    virtual embedder::Task<std::optional<CreateProjectInfo>> createProject() = 0;
    // The archive dialog for the open project file; answers the archive folder to create.
    virtual embedder::Task<std::optional<QString>> chooseArchiveFolder(QString source) = 0;

    // The progress box that cannot be closed by the user, reading the source every 500 ms; one at a time.
    // WindowClose::Allowed (while a project opens): the box does not hold back the window's own close
    // request, which then stops the command (the window's content takes no input meanwhile).
    enum class WindowClose { Blocked, Allowed };
    virtual void showProgress(QString message, std::function<double()> source,
                              WindowClose close = WindowClose::Blocked) = 0;
    virtual void closeProgress() = 0;
    // Closes every dialog and menu above the main window (an open replaces the whole project under them).
    virtual void closePopups() = 0;
    // Shows the file in the desktop's file manager.
    virtual void reveal(QString path) = 0;
};

}  // namespace cutloom
