#pragma once

#include <QPointer>
#include <QWidget>

#include "controller/works_prompts.h"

namespace cutloom {

class AppConfig;
class NoncancelableProgressDialog;

// The project-file commands' questions as the editor shows them: message boxes, the save-file chooser, the
// create-project and archive dialogs and the progress box, all modal over the window. Each answer reaches
// the waiting command from the GUI loop, after the dialog's own close has finished. GUI thread only; the
// window and the settings must outlive it.
class WorksDialogPrompts final : public WorksPrompts {
  public:
    WorksDialogPrompts(QWidget& window, AppConfig& config);
    ~WorksDialogPrompts() override;

    embedder::Task<std::optional<int>> ask(WorksBox box) override;
    embedder::Task<std::optional<QString>> chooseSaveFile(QString suggestedName) override;
    embedder::Task<std::optional<CreateProjectInfo>> createProject() override;
    embedder::Task<std::optional<QString>> chooseArchiveFolder(QString source) override;
    void showProgress(QString message, std::function<double()> source,
                      WindowClose close = WindowClose::Blocked) override;
    void closeProgress() override;
    void closePopups() override;
    void reveal(QString path) override;

    NoncancelableProgressDialog* progressDialog() const;

  private:
    QPointer<QWidget> window_;
    AppConfig& config_;
    QPointer<NoncancelableProgressDialog> progress_;
    QPointer<QWidget> disabled_;  // the window's content while a progress box lets the close through
};

}  // namespace cutloom
