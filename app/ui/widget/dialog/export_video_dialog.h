#pragma once

#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <optional>

#include "ui/widget/dialog/export_settings.h"
#include "ui/widget/dialog/video_size.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/framed_dialog.h"
#include "ui/widget/parts/styled_radio_button.h"

class QAbstractButton;
class QFileDialog;
class QLineEdit;

namespace cutloom {

class AppConfig;
class CustomSpinBox;
class DialogDivider;
class DialogTitleBar;
class HelpWidget;
class MessageDialog;

// The export settings dialog: file name, folder, container and frame rate, and in a section that folds open
// the resolution, the bit rate and the playback speed. Export checks the name and the folder, closes the
// dialog and only then hands the settings to onExport; a failed check shows a hint over the dialog and
// leaves it open and unchanged. A file the project uses as a medium is never a target (a hint says so); a
// file already at the path is replaced only when the user answers "Replace" to the question, and "Cancel"
// leaves the dialog open to choose another name. The close button (or Esc) closes it without calling
// anything. It starts nothing itself (see export_command.h for the Export command around it).
//
// Container, frame rate, the advanced section's state, size mode, custom size and the bit-rate choice are
// kept from one opening to the next for the rest of the run; name, folder, resolution and speed start
// afresh. Only a folder picked with the folder button reaches the settings (DirHistory, export), in memory.
//
// Texts come from the localization scope above the parent. Callers show it with open() and let it delete
// itself on close. GUI thread only.
class ExportVideoDialog : public FramedDialog {
    Q_OBJECT

  public:
    using OnExport = std::function<void(const ExportSettings&)>;
    // Whether a path names a file the project uses as a medium.
    using MediumCheck = std::function<bool(const QString& path)>;

    enum class SizeMode { List = 1, Custom = 2 };
    enum class BitRateMode { Preset = 0, Custom = 1 };

    // The choices kept across openings; the defaults are those of the first opening of a run.
    struct KeptSettings {
        bool advancedOpen = false;
        int frameRate = 30;
        std::optional<QString> suffix;  // none until the first opening picks ".mp4"
        SizeMode sizeMode = SizeMode::List;
        int customWidth = 1280;  // 96 to 3840, a multiple of 4 once its box lost the focus
        int customHeight = 720;  // 96 to 3840, even once its box lost the focus
        BitRateMode bitRateMode = BitRateMode::Preset;
        int bitRatePreset = 0;     // Recommend, Size Minimum, QualityFirst
        int customBitRate = 2300;  // kbit/s, 200 to 500000
    };
    static KeptSettings& keptSettings();

    static const QStringList& containers();
    static const QStringList& frameRates();
    static const QStringList& speeds();
    // The nine characters a name may not contain.
    static bool hasForbiddenCharacter(const QString& name);
    // "export_" and the local date and time as yyyyMMddHHmmss.
    static QString defaultName();
    // The folder the dialog falls back on: the remembered export folder, else the home folder.
    static QString defaultFolder(const AppConfig& config);

    // projectSize: the project's canvas size, first (and once) among the resolutions and chosen at first.
    ExportVideoDialog(QSizeF projectSize, AppConfig& config, OnExport onExport, QWidget* parent);
    ~ExportVideoDialog() override;

    // The controls, for the callers' tests and the grabs.
    struct Controls {
        DialogTitleBar* titleBar = nullptr;
        CoustomDropDownMenu<QString>* frameRate = nullptr;
        QLineEdit* folder = nullptr;
        QAbstractButton* folderButton = nullptr;
        QLineEdit* name = nullptr;
        CoustomDropDownMenu<QString>* container = nullptr;
        QAbstractButton* advancedButton = nullptr;
        QAbstractButton* exportButton = nullptr;
        QWidget* advancedSection = nullptr;
        StyledRadioButton<SizeMode>* listSize = nullptr;
        CoustomDropDownMenu<VideoSize>* resolution = nullptr;
        StyledRadioButton<SizeMode>* customSize = nullptr;
        CustomSpinBox* width = nullptr;
        CustomSpinBox* height = nullptr;
        StyledRadioButton<BitRateMode>* presetRate = nullptr;
        CoustomDropDownMenu<QString>* preset = nullptr;
        StyledRadioButton<BitRateMode>* customRate = nullptr;
        CustomSpinBox* bitRate = nullptr;
        HelpWidget* bitRateHelp = nullptr;
        CoustomDropDownMenu<QString>* speed = nullptr;
    };
    const Controls& controls() const { return controls_; }

    const QList<VideoSize>& resolutions() const { return resolutions_; }
    const VideoSize& selectedResolution() const { return selected_; }
    double speed() const { return speed_; }
    // The settings Export would hand over now (before its checks).
    ExportSettings currentSettings() const;

    void setMediumCheck(MediumCheck check) { mediumCheck_ = std::move(check); }

    // The open folder chooser or hint (the replace question included), else null.
    QFileDialog* folderChooser() const;
    MessageDialog* hint() const;

  private:
    QWidget* buildCommonSection(const QSizeF& projectSize);
    QWidget* buildAdvancedSection(const QSizeF& projectSize);
    // Shows the kept and per-opening state on the controls and sizes the dialog (the section open or not).
    void refresh();
    void toggleAdvanced();
    void chooseFolder();
    void useFolder(const QString& folder);
    void doExport();
    void handOver(ExportSettings settings);
    void showHint(const QString& text);

    AppConfig& config_;
    OnExport onExport_;
    MediumCheck mediumCheck_;
    QList<VideoSize> resolutions_;
    VideoSize selected_;
    double speed_ = 1.0;
    Controls controls_;
    DialogDivider* advancedDivider_ = nullptr;
    QPointer<QFileDialog> chooser_;
    QPointer<MessageDialog> hint_;
};

}  // namespace cutloom
