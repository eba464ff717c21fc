#pragma once

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "controller/output_option.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"

class QDialog;
class QLabel;

namespace cutloom {

class AudioDeviceEnumerator;
class EditorContext;
class MenuTextButton;
class SettingsDropDown;

// The menu bar in the 38 px strip across the top of the window: the project commands New, Open, Save,
// archive and Export, the Settings drop-down, and the open project's name (or a status text) centred in the
// space that is left. Each command hands over to the layer that does the work (the project files, the export
// dialog and controller, the settings, version, about and follow dialogs).
//
// Open picks one ".clw2" or ".clw" file in the folder last picked by any of the editor's file dialogs, makes
// the picked file's folder the last picked one and opens the last non-empty path it got. Export stops
// playback, then shows the empty-project hint (a project whose tracks hold no slice) or the export dialog.
// The drop-down is 200 px wide in English and 90 px otherwise. GUI thread only.
class MenubarWidget : public QWidget {
    Q_OBJECT

  public:
    enum class MenuEntry { Settings, Help, Follow, VersionUpdate, AboutUs };

    struct Services {
        // The project files; an empty member does nothing.
        std::function<embedder::Task<void>(EditorContext& editor)> newWorks;
        std::function<embedder::Task<void>(EditorContext& editor, const QString& path)> loadWorks;
        std::function<embedder::Task<bool>(EditorContext& editor)> saveWorks;
        std::function<embedder::Task<void>(EditorContext& editor)> archiveWorks;
        // Starts a confirmed export (the export controller's start); empty: the dialog exports nothing.
        std::function<void(EditorContext& editor, const OutputOption& option)> startExport;
        // The file dialog for one project file opening in the folder: the picked paths, none when cancelled.
        // Empty: the toolkit's file dialog.
        std::function<embedder::Task<QStringList>(QWidget* parent, QString folder)> pickProject;
        // The folder the editor's file dialogs share (the resource pages use it too). Empty: the menu bar's
        // own, kept in memory for the run.
        std::function<QString()> lastPickedDirectory;
        std::function<void(const QString& folder)> setLastPickedDirectory;
        // Opens a web address in the browser (not awaited). Empty: the desktop's handler.
        std::function<void(const QUrl& url)> openUrl;
        // The devices the settings dialog lists; null: the GUI thread's enumerator.
        AudioDeviceEnumerator* devices = nullptr;
    };

    MenubarWidget(EditorContext& editor, Services services, QWidget* parent = nullptr);
    ~MenubarWidget() override;

    // 200 in English, 90 otherwise.
    static int dropDownWidth();

    MenuTextButton* newButton() const { return new_; }
    MenuTextButton* openButton() const { return open_; }
    MenuTextButton* saveButton() const { return save_; }
    MenuTextButton* archiveButton() const { return archive_; }
    MenuTextButton* exportButton() const { return export_; }
    MenuTextButton* settingsButton() const { return settings_; }
    QLabel* worksInfoLabel() const { return info_; }
    // The open drop-down; null while closed.
    SettingsDropDown* dropDown() const;
    // The last dialog a command or an entry opened, while open.
    QDialog* lastDialog() const;

    // The commands, as the buttons run them.
    embedder::Task<void> openProject();
    void exportProject();
    void toggleDropDown();
    void choose(MenuEntry entry);

  private:
    QString lastDirectory() const;
    void showWorksInfo();

    EditorContext& editor_;
    Services services_;
    MenuTextButton* new_ = nullptr;
    MenuTextButton* open_ = nullptr;
    MenuTextButton* save_ = nullptr;
    MenuTextButton* archive_ = nullptr;
    MenuTextButton* export_ = nullptr;
    MenuTextButton* settings_ = nullptr;
    QLabel* info_ = nullptr;
    QPointer<SettingsDropDown> dropDown_;
    QPointer<QDialog> dialog_;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
