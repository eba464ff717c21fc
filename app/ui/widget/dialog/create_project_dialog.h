#pragma once

#include <QPointer>

#include <optional>

#include "ui/widget/dialog/create_project_info.h"
#include "ui/widget/dialog/video_size.h"
#include "ui/widget/parts/custom_combo_box.h"
#include "ui/widget/parts/framed_dialog.h"
#include "ui/widget/parts/styled_radio_button.h"

class QAbstractButton;
class QFileDialog;
class QLineEdit;

namespace cutloom {

class AppConfig;
class CustomSpinBox;
class DialogTitleBar;
class MessageDialog;

// The new-project dialog: the project's name (proposed as "kivo_" + date and time), its folder (the last one
// chosen for a new project, else the home folder) and the canvas size: the default (the first video or
// picture placed sets it), one of seven presets (a combo box: the chosen one with the drop-down arrow, the
// list with the current one highlighted), or a custom width and height (90 to 3840, even). Create
// checks the name, that the folder exists and takes new files, and that no project of that name is there
// (an existing one is never replaced); a failed check shows a hint and leaves the dialog open. It creates
// no file itself. Its answer is read once it has finished: the project to make, or none from the close and
// cancel buttons. Texts come from the localization scope above the parent. GUI thread only.
class CreateProjectDialog : public FramedDialog {
    Q_OBJECT

  public:
    enum class SizeMode { Default = 0, Preset = 1, Custom = 2 };

    static const QList<VideoSize>& presets();
    // "kivo_" and the local date and time as yyyyMMdd_HHmmss.
    static QString defaultName();

    CreateProjectDialog(AppConfig& config, QWidget* parent);
    ~CreateProjectDialog() override;

    std::optional<CreateProjectInfo> answer() const { return answer_; }

    struct Controls {
        DialogTitleBar* titleBar = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* folder = nullptr;
        QAbstractButton* folderButton = nullptr;
        StyledRadioButton<SizeMode>* defaultSize = nullptr;
        StyledRadioButton<SizeMode>* presetSize = nullptr;
        CustomComboBox<VideoSize>* preset = nullptr;
        StyledRadioButton<SizeMode>* customSize = nullptr;
        CustomSpinBox* width = nullptr;
        CustomSpinBox* height = nullptr;
        QAbstractButton* createButton = nullptr;
        QAbstractButton* cancelButton = nullptr;
    };
    const Controls& controls() const { return controls_; }
    SizeMode sizeMode() const { return mode_; }
    const VideoSize& chosenPreset() const { return preset_; }

    // The open folder chooser or hint, else null.
    QFileDialog* folderChooser() const;
    MessageDialog* hint() const;

    // The create button's step, for callers without a pointer.
    void create();

  private:
    void setMode(SizeMode mode);
    void chooseFolder();
    void useFolder(const QString& folder);
    void showHint(const QString& text);

    AppConfig& config_;
    Controls controls_;
    SizeMode mode_ = SizeMode::Default;
    VideoSize preset_;
    int customWidth_ = 1920;
    int customHeight_ = 1080;
    std::optional<CreateProjectInfo> answer_;
    QPointer<QFileDialog> chooser_;
    QPointer<MessageDialog> hint_;
};

}  // namespace cutloom
