/*
 * Asks where a project archive should go and answers with a path; it creates no archive itself.
 * The constructor builds the rows and fills in the proposed folder and name. Choosing a folder
 * goes through chooseFolder and useFolder, which update both the field and the config, while the
 * archive button runs doArchive. That method reads the fields afresh, and either shows a hint and
 * returns or stores the answer and accepts.
 */
#include "ui/widget/dialog/archive_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app_config/app_config.h"
#include "l10n.h"
#include "message_registry.h"
#include "ui/view_model/language_provider.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/dialog/folder_chooser.h"
#include "ui/widget/dialog/folder_write_probe.h"
#include "ui/widget/dialog/project_name_rules.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/message_dialog.h"

namespace cutloom {
namespace {

constexpr int kTitleHeight = 30;
constexpr QSize kHintSize(300, 140);

// A width of 0 leaves the label at its natural size, as for the heading and the description.
QLabel* makeLabel(const QString& text, QWidget* parent, int width) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(controlFont(12));
    if (width > 0) label->setFixedWidth(width);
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

}  // namespace

// The name goes down to the minute, so two dialogs opened within 14:05 propose the same one,
// ending in _14-05. The hyphen stands where a colon would be, which Windows doesn't allow in file
// names.
QString ArchiveDialog::defaultName() {
    return QStringLiteral("Kivo剪辑-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HH-mm"));
}

ArchiveDialog::ArchiveDialog(const QString& source, AppConfig& config, QWidget* parent)
    : FramedDialog(kSize, parent), config_(config) {
    const intl::S& s = intl::S::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    controls_.titleBar =
        new DialogTitleBar(s.sourceArchive(), kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(controls_.titleBar, &DialogTitleBar::closeRequested, this, &ArchiveDialog::reject);
    column->addWidget(controls_.titleBar);
    column->addWidget(new DialogDivider(this));

    auto* body = new QWidget(this);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(20, 8, 20, 12);
    rows->setSpacing(8);
    column->addWidget(body, 1);

    QLabel* heading = makeLabel(s.sourceArchive(), body, 0);
    heading->setFont(controlFont(18, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    rows->addWidget(heading);

    // 100 px in English and 60 otherwise, or the widest label where the interface font is wider.
    int labelWidth = LanguageProvider::isEnglish() ? 100 : 60;
    // One width for the three labels lines up the fields. Outside English a widest text of 70
    // pixels gives 74, while one of 40 stays at 60.
    for (const QString& text : {s.source_file(), s.exportDir(), s.exportName()})
        labelWidth = std::max(labelWidth, QFontMetrics(controlFont(12)).horizontalAdvance(text) + 4);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(makeLabel(s.source_file(), body, labelWidth));
    controls_.source = makeField(body);
    controls_.source->setReadOnly(true);
    controls_.source->setText(source);
    sourceRow->addWidget(controls_.source, 1);
    rows->addLayout(sourceRow);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(makeLabel(s.exportDir(), body, labelWidth));
    controls_.folder = makeField(body);
    // Read-only, so the user changes the folder only through the chooser and useFolder.
    controls_.folder->setReadOnly(true);
    folderRow->addWidget(controls_.folder, 1);
    auto* choose = new DialogTextButton(s.choose(), body);
    controls_.chooseButton = choose;
    connect(choose, &QAbstractButton::clicked, this, &ArchiveDialog::chooseFolder);
    folderRow->addWidget(choose);
    rows->addLayout(folderRow);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(makeLabel(s.exportName(), body, labelWidth));
    controls_.name = makeField(body);
    controls_.name->setObjectName(QStringLiteral("archiveName"));
    nameRow->addWidget(controls_.name, 1);
    rows->addLayout(nameRow);

    QLabel* describe = makeLabel(s.archiveDescrib(), body, 0);
    describe->setWordWrap(true);
    rows->addWidget(describe);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    auto* archive = new DialogTextButton(s.archive(), body);
    controls_.archiveButton = archive;
    connect(archive, &QAbstractButton::clicked, this, &ArchiveDialog::doArchive);
    buttonRow->addWidget(archive);
    buttonRow->addStretch(1);
    rows->addLayout(buttonRow);

    controls_.folder->setText(config_.archiveDir().isEmpty() ? QDir::homePath() : config_.archiveDir());
    controls_.name->setText(defaultName());
}

ArchiveDialog::~ArchiveDialog() = default;

// Null before the first opening and again once the chooser is deleted, since a QPointer clears
// itself.
QFileDialog* ArchiveDialog::folderChooser() const {
    return chooser_;
}

MessageDialog* ArchiveDialog::hint() const {
    return hint_;
}

void ArchiveDialog::chooseFolder() {
    chooser_ =
        openFolderChooser(this, intl::S::of(this).exportDir(), controls_.folder->text(), QDir::homePath());
    // The chosen path arrives later through this signal; a cancelled chooser doesn't send it, and
    // the field keeps its text.
    connect(chooser_, &QFileDialog::fileSelected, this, &ArchiveDialog::useFolder);
}

void ArchiveDialog::useFolder(const QString& folder) {
    const QString path = acceptChosenFolder(folder);
    // An empty path means there is no folder to take over, so the field and the config keep the
    // previous one.
    if (path.isEmpty()) return;
    controls_.folder->setText(path);
    // Set on choosing, not on archiving, so the config has the new folder even if the dialog is
    // then closed without an answer.
    config_.setArchiveDir(path);  // written with the settings file
}

void ArchiveDialog::doArchive() {
    const intl::S& s = intl::S::of(this);
    const QString name = controls_.name->text();
    const QString folder = controls_.folder->text();
    // Trimming is for this test only: a name of blanks alone is refused here, and any other goes
    // on untrimmed to the checks below.
    if (name.trimmed().isEmpty()) return showHint(s.nameEmpty());
    // "." and ".." would put the archive into the folder itself or above it.
    if (!isUsableProjectName(name)) return showHint(s.nameLimit());
    // Tested before the write check, so that a folder removed since it was chosen gets its own
    // message.
    if (!QFileInfo(folder).isDir()) return showHint(s.dirNoneExist());
    if (!canWriteInto(folder)) return showHint(s.writeForbidden(folder));
    const QString target = QDir(folder).filePath(name);
    // For the name a in /d this refuses when /d/a/a.clw2 exists or when /d/a is something other
    // than a folder. An existing folder /d/a without that project file passes.
    if (QFileInfo::exists(QDir(target).filePath(name + QStringLiteral(".clw2"))) ||
        (QFileInfo::exists(target) && !QFileInfo(target).isDir()))
        return showHint(intl::MessageRegistry::instance().message(
            QStringLiteral("The object file already exists"), u"areadyExist", {}));
    // Set before accept, which emits finished, because the answer is read from then on.
    answer_ = target;
    accept();
}

void ArchiveDialog::showHint(const QString& text) {
    const intl::S& s = intl::S::of(this);
    auto* hint =
        new MessageDialog(MessageDialog::Options{kHintSize, s.hint(), text, {{s.confirm(), 1}}}, this);
    // The hint deletes itself on closing, and hint_ turns null with it. Since open returns at
    // once, doArchive ends while the hint is still showing.
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint_ = hint;
    hint->open();
}

}  // namespace cutloom
