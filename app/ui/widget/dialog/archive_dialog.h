#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "ui/widget/parts/framed_dialog.h"

class QAbstractButton;
class QFileDialog;
class QLineEdit;

namespace cutloom {

class AppConfig;
class DialogTitleBar;
class MessageDialog;

// The archive dialog: the open project file (read-only), the folder the archive goes into (the last one
// chosen for an archive, else the home folder) and the archive's name (proposed as "Kivo剪辑-" + date and
// minute). Archive checks the name (no special character, not "." or ".."), that the folder exists and takes
// new files, and that no archive of that name holds a project file already (never replaced); a failed check
// shows a hint and leaves the dialog open. Its answer, read once it has finished, is the archive folder
// (folder + "/" + name), or none from the close button. Texts come from the localization scope above the
// parent. GUI thread only.
class ArchiveDialog : public FramedDialog {
    Q_OBJECT

  public:
    static constexpr QSize kSize{542, 272};

    // "Kivo剪辑-" and the local date and time as yyyyMMdd_HH-mm.
    static QString defaultName();

    ArchiveDialog(const QString& source, AppConfig& config, QWidget* parent);
    ~ArchiveDialog() override;

    std::optional<QString> answer() const { return answer_; }

    struct Controls {
        DialogTitleBar* titleBar = nullptr;
        QLineEdit* source = nullptr;
        QLineEdit* folder = nullptr;
        QAbstractButton* chooseButton = nullptr;
        QLineEdit* name = nullptr;
        QAbstractButton* archiveButton = nullptr;
    };
    const Controls& controls() const { return controls_; }
    QFileDialog* folderChooser() const;
    MessageDialog* hint() const;

    // The archive button's step.
    void doArchive();

  private:
    void chooseFolder();
    void useFolder(const QString& folder);
    void showHint(const QString& text);

    AppConfig& config_;
    Controls controls_;
    std::optional<QString> answer_;
    QPointer<QFileDialog> chooser_;
    QPointer<MessageDialog> hint_;
};

}  // namespace cutloom
