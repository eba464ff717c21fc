/*
 * Collects the path and frame size for a new project; the project file itself isn't written here.
 * The radio buttons, the preset list and the spin boxes report into the dialog's own members, and
 * the preset painting and the final answer read those members, not the controls. The radio buttons
 * report to setMode, which keeps them and the list in step. The create button runs the checks in
 * create, which either shows a hint and leaves the dialog open or stores the answer and accepts.
 */
#include "ui/widget/dialog/create_project_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app_config/app_config.h"
#include "l10n.h"
#include "message_registry.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/dialog/folder_chooser.h"
#include "ui/widget/dialog/folder_write_probe.h"
#include "ui/widget/dialog/project_name_rules.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/message_dialog.h"

namespace cutloom {
namespace {

namespace colors = control_colors;

constexpr int kWidth = 528;
constexpr int kEnglishHeight = 330;
constexpr int kOtherHeight = 306;
constexpr int kTitleHeight = 30;
constexpr int kPresetRowHeight = 26;
constexpr QSize kPresetBoxSize(130, kPresetRowHeight);
constexpr int kArrowSize = 14;
constexpr QSize kHintSize(300, 140);

QLabel* makeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    label->setFont(controlFont(12));
    return label;
}

QLineEdit* makeField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFixedHeight(26);
    field->setFont(controlFont(12));
    field->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid #999999; background: white; color: #333333; padding: 0 4px; }"
        "QLineEdit:read-only { color: #666666; }"));
    keepEditorKeys(field);
    return field;
}

// The white box with a thin grey border that holds a spin box.
class SpinBoxFrame final : public QWidget {
  public:
    SpinBoxFrame(CustomSpinBox* box, QWidget* parent) : QWidget(parent) {
        setFixedSize(65, 26);
        auto* layout = new QHBoxLayout(this);
        // The margin keeps the spin box off the painted border: of the 65 by 26 pixels it gets at
        // most 63 by 24.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(box);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor::fromRgba(colors::kGrey));
        // Shrunk by one pixel, as the right and bottom edges would otherwise be drawn just outside
        // the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The preset box's face: the chosen preset and the drop-down arrow in a white box whose border turns blue
// under the pointer; the text is dark while the presets are the chosen mode, light grey otherwise.
void paintPresetFace(QPainter& painter, const QRect& face, const QString& text, bool active,
                     bool highlighted) {
    painter.fillRect(face, Qt::white);
    // Blue needs both flags: while another mode is chosen, pointing at the box leaves its border
    // grey.
    painter.setPen(QColor::fromRgba(highlighted && active ? colors::kBlue : colors::kGrey));
    painter.drawRect(face.adjusted(0, 0, -1, -1));
    // Static, so the picture is loaded at the first paint and shared by the later ones.
    static const QImage arrow = loadControlPicture(QStringLiteral("assets/images/xiala.png"));
    // In a face of 130 by 26 pixels at the origin the arrow starts at x 129 - 5 - 14 = 110 and y
    // 12 - 7 + 1 = 6, which leaves 6 pixels free above and below it.
    drawPicture(
        painter,
        QRectF(face.right() - 5 - kArrowSize, face.center().y() - kArrowSize / 2 + 1, kArrowSize, kArrowSize),
        arrow);
    painter.setPen(QColor::fromRgba(active ? colors::kInk : colors::kLightGrey));
    painter.setFont(controlFont(12));
    // The right inset of 24 keeps the text clear of the arrow: in a face 130 pixels wide the text
    // area runs from 6 to 106, and the arrow begins at 110.
    painter.drawText(face.adjusted(6, 0, -(kArrowSize + 10), 0),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

// A row of the preset list: the current preset white on blue, the row under the pointer light blue.
void paintPresetRow(QPainter& painter, const QRect& row, const QString& text, bool current, bool hovered) {
    QColor ground(Qt::white);
    // The current row is tested first, so it stays blue when the pointer is over it.
    if (current) {
        ground = QColor::fromRgba(colors::kBlue);
    } else if (hovered) {
        ground = QColor::fromRgba(colors::kLightBlue);
    }
    painter.fillRect(row, ground);
    painter.setPen(current ? Qt::white : QColor::fromRgba(colors::kInk));
    painter.setFont(controlFont(12));
    painter.drawText(row.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

// Serves both as the folder shown when the config has none and as the fallback handed to the
// chooser.
QString fallbackFolder() {
    return QDir::homePath();
}

}  // namespace

// The first entry is also the preset a new dialog starts with, so reordering the list changes
// that. The list is static, which keeps the returned reference valid.
const QList<VideoSize>& CreateProjectDialog::presets() {
    static const QList<VideoSize> list{{1920, 1080}, {1080, 1920}, {1280, 720}, {720, 1280},
                                       {960, 480},   {480, 320},   {320, 480}};
    return list;
}

// Goes down to the second: at 14:05:09 local time the name ends in _140509. A second dialog opened
// later that day therefore proposes another name, unless both open within the same second.
QString CreateProjectDialog::defaultName() {
    return QStringLiteral("kivo_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

CreateProjectDialog::CreateProjectDialog(AppConfig& config, QWidget* parent)
    : FramedDialog(QSize(kWidth, LanguageProvider::isEnglish() ? kEnglishHeight : kOtherHeight), parent),
      config_(config),
      preset_(presets().front()) {
    const intl::S& s = intl::S::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    controls_.titleBar =
        new DialogTitleBar(s.NewProject(), kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(controls_.titleBar, &DialogTitleBar::closeRequested, this, &CreateProjectDialog::reject);
    column->addWidget(controls_.titleBar);
    column->addWidget(new DialogDivider(this));

    auto* body = new QWidget(this);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(20, 12, 20, 12);
    rows->setSpacing(10);
    column->addWidget(body, 1);

    QLabel* nameLabel = makeLabel(s.proName(), body);
    QLabel* folderLabel = makeLabel(s.path(), body);
    // Both labels take the wider one's width, so that the two fields start at the same x: natural
    // widths of 48 and 36 make both 48.
    const int labelWidth = std::max(nameLabel->sizeHint().width(), folderLabel->sizeHint().width());
    nameLabel->setFixedWidth(labelWidth);
    folderLabel->setFixedWidth(labelWidth);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    controls_.name = makeField(body);
    controls_.name->setObjectName(QStringLiteral("projectName"));
    nameRow->addWidget(controls_.name, 1);
    nameRow->addWidget(makeLabel(QStringLiteral(".clw2"), body));
    rows->addLayout(nameRow);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    controls_.folder = makeField(body);
    controls_.folder->setReadOnly(true);
    folderRow->addWidget(controls_.folder, 1);
    auto* browse = new DialogTextButton(s.explorer(), body);
    controls_.folderButton = browse;
    connect(browse, &QAbstractButton::clicked, this, &CreateProjectDialog::chooseFolder);
    folderRow->addWidget(browse);
    rows->addLayout(folderRow);

    // Shared by the three radio buttons, so that a choice made on one reaches the other two
    // through setMode.
    const auto modeChanged = [this](const SizeMode& mode) { setMode(mode); };
    controls_.defaultSize = new StyledRadioButton<SizeMode>(
        {s.projectTooltip(), true, SizeMode::Default, mode_, modeChanged}, body);
    // The English text takes two lines of the dialog's width (the English dialog is taller for it).
    controls_.defaultSize->setWordWrap(true);
    rows->addWidget(controls_.defaultSize);

    auto* presetRow = new QHBoxLayout;
    controls_.presetSize =
        new StyledRadioButton<SizeMode>({s.chooseSize(), true, SizeMode::Preset, mode_, modeChanged}, body);
    presetRow->addWidget(controls_.presetSize);
    CustomComboBox<VideoSize>::Options box;
    box.items = presets();
    box.itemHeight = kPresetRowHeight;
    box.faceSize = kPresetBoxSize;
    // The paint functions read preset_ and mode_ when they run, not now, so a repaint is enough to
    // show a new choice.
    box.paintFace = [this](QPainter& painter, const QRect& face, bool highlighted) {
        paintPresetFace(painter, face, preset_.text(), mode_ == SizeMode::Preset, highlighted);
    };
    box.paintItem = [this](QPainter& painter, const QRect& row, const VideoSize& item, bool hovered) {
        paintPresetRow(painter, row, item.text(), item == preset_, hovered);
    };
    box.onChange = [this](const VideoSize& size) {
        // A choice counts only while the presets are the chosen mode.
        if (mode_ != SizeMode::Preset) return;
        preset_ = size;
        // The face is painted from preset_, so it needs a repaint here. The box is assigned to
        // controls_.preset only after this function is made, which works because the pointer is
        // read through the dialog when a choice comes in.
        controls_.preset->update();
    };
    controls_.preset = new CustomComboBox<VideoSize>(std::move(box), body);
    controls_.preset->setObjectName(QStringLiteral("presetSizes"));
    controls_.preset->setFixedSize(kPresetBoxSize);
    controls_.preset->setCursor(Qt::PointingHandCursor);
    presetRow->addWidget(controls_.preset);
    presetRow->addStretch(1);
    rows->addLayout(presetRow);

    auto* customRow = new QHBoxLayout;
    controls_.customSize =
        new StyledRadioButton<SizeMode>({s.customSize(), true, SizeMode::Custom, mode_, modeChanged}, body);
    customRow->addWidget(controls_.customSize);
    controls_.width = new CustomSpinBox({90, 3840, customWidth_, 2, true, nullptr}, body);
    controls_.height = new CustomSpinBox({90, 3840, customHeight_, 2, true, nullptr}, body);
    // Both signals of a spin box store into the same member, so create uses the latest value
    // reported by either of them.
    connect(controls_.width, &CustomSpinBox::valueChanged, this, [this](int value) { customWidth_ = value; });
    connect(controls_.height, &CustomSpinBox::valueChanged, this,
            [this](int value) { customHeight_ = value; });
    connect(controls_.width, &CustomSpinBox::editFinished, this, [this](int value) { customWidth_ = value; });
    connect(controls_.height, &CustomSpinBox::editFinished, this,
            [this](int value) { customHeight_ = value; });
    customRow->addWidget(makeLabel(s.exportWidth(), body));
    customRow->addWidget(new SpinBoxFrame(controls_.width, body));
    customRow->addSpacing(8);
    customRow->addWidget(makeLabel(s.exportHeight(), body));
    customRow->addWidget(new SpinBoxFrame(controls_.height, body));
    customRow->addStretch(1);
    rows->addLayout(customRow);
    rows->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* create = new DialogTextButton(s.create(), body);
    controls_.createButton = create;
    connect(create, &QAbstractButton::clicked, this, &CreateProjectDialog::create);
    buttons->addWidget(create);
    buttons->addSpacing(10);
    auto* cancel = new DialogTextButton(s.cancel(), body);
    controls_.cancelButton = cancel;
    connect(cancel, &QAbstractButton::clicked, this, &CreateProjectDialog::reject);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);

    controls_.name->setText(defaultName());
    // The folder from the config isn't checked here; one that has disappeared is shown all the
    // same and refused when create runs.
    controls_.folder->setText(config_.createDir().isEmpty() ? fallbackFolder() : config_.createDir());
    // Comes last because setMode uses the three radio buttons and the preset box, which must exist
    // by now. It also leaves the preset list disabled at the start.
    setMode(SizeMode::Default);
}

CreateProjectDialog::~CreateProjectDialog() = default;

QFileDialog* CreateProjectDialog::folderChooser() const {
    return chooser_;
}

MessageDialog* CreateProjectDialog::hint() const {
    return hint_;
}

// The mode decides which size create answers with, and the same value has to reach the radio
// buttons and the list. Change it through here; assigning mode_ alone would leave the controls
// showing the old choice.
void CreateProjectDialog::setMode(SizeMode mode) {
    mode_ = mode;
    for (auto* radio : {controls_.defaultSize, controls_.presetSize, controls_.customSize})
        radio->setGroupValue(mode);
    // The list opens only while the presets are the chosen mode.
    controls_.preset->setEnabled(mode == SizeMode::Preset);
    update();
}

void CreateProjectDialog::chooseFolder() {
    chooser_ = openFolderChooser(this, intl::S::of(this).path(), controls_.folder->text(), fallbackFolder());
    // The folder is taken over only when this signal arrives, so cancelling the chooser leaves the
    // field as it was.
    connect(chooser_, &QFileDialog::fileSelected, this, &CreateProjectDialog::useFolder);
}

void CreateProjectDialog::useFolder(const QString& folder) {
    const QString path = acceptChosenFolder(folder);
    // An empty path means there is no folder to take over, and neither the field nor the config
    // changes.
    if (path.isEmpty()) return;
    controls_.folder->setText(path);
    // Set as soon as a folder is chosen, so cancelling the dialog afterwards doesn't undo it in
    // the config.
    config_.setCreateDir(path);  // written with the settings file
}

// The checks go from the name to the folder to the target file, and the first that fails ends the
// call with its hint and leaves answer_ untouched. The fields keep their contents, so the user can
// correct one thing and press the button again.
void CreateProjectDialog::create() {
    const intl::S& s = intl::S::of(this);
    const QString name = controls_.name->text();
    const QString folder = controls_.folder->text();
    // Catches a name of blanks alone as well as an empty one. The trimmed text isn't kept: the
    // path is built from the name as typed.
    if (name.trimmed().isEmpty()) return showHint(s.nameEmpty());
    if (!isUsableProjectName(name)) return showHint(s.nameLimit());
    // Must come before the write check, so that a missing folder is reported as missing and not as
    // one that can't be written.
    if (!QFileInfo(folder).isDir()) return showHint(s.dirNoneExist());
    // Asked at each press, as the folder's permissions may have changed since it was chosen.
    if (!canWriteInto(folder)) return showHint(s.writeForbidden(folder));
    // The name a in /d becomes /d/a.clw2, with the suffix that the label beside the field shows.
    const QString path = QDir(folder).filePath(name + QStringLiteral(".clw2"));
    // An existing project is never replaced by an empty one.
    if (QFileInfo::exists(path))
        return showHint(intl::MessageRegistry::instance().message(
            QStringLiteral("The object file already exists"), u"areadyExist", {}));

    // Stays 0 by 0 in the default mode, which tells the caller that no size was chosen. With the
    // preset 1280 by 720 the answer holds that size, and in custom mode it holds the two spin box
    // values. What was set up under a mode not chosen is ignored.
    QSizeF size(0, 0);
    if (mode_ == SizeMode::Preset) size = preset_.toSizeF();
    if (mode_ == SizeMode::Custom) size = QSizeF(customWidth_, customHeight_);
    // Stored before accept, since accept finishes the dialog and emits the signals after which the
    // answer is read.
    answer_ = CreateProjectInfo{size, path};
    accept();
}

// The hint has a single button and its result isn't used. Opening it doesn't block, so create
// returns while the hint is still showing, with this dialog open beneath it.
void CreateProjectDialog::showHint(const QString& text) {
    const intl::S& s = intl::S::of(this);
    auto* hint =
        new MessageDialog(MessageDialog::Options{kHintSize, s.hint(), text, {{s.confirm(), 1}}}, this);
    // Nobody deletes the hint by hand: it goes when it is closed, and a further failed check makes
    // a new one.
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint_ = hint;
    hint->open();
}

}  // namespace cutloom
