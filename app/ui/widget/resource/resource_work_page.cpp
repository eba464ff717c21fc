/*
 * Shows the project history as rows and runs the menu, opening and renaming on them. The state is
 * a list of paths plus two row positions, hovered_ and edited_, where -1 means none; the methods
 * change these or the settings and then call rebuild, which brings rows and name field into line.
 * While a name is edited, an event filter on the whole application watches for the focus loss or
 * click that leads to finishRename. Loading runs as a coroutine that can outlast the page.
 */
#include "ui/widget/resource/resource_work_page.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app_config/app_config.h"
#include "app_config/local_path.h"
#include "l10n.h"
#include "ui/view_model/app_model.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/resource/last_picked_directory.h"
#include "ui/widget/resource/page_look.h"
#include "ui/widget/resource/works_row.h"

namespace cutloom {
namespace {

constexpr int kPageMargin = 16;

// Returns the last suffix with its dot, or nothing if there is none. It complements
// completeBaseName: "film.v2.clw2" splits into "film.v2" and ".clw2", so a rename keeps the inner
// dot.
QString extensionOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

QStringList projectExtensions() {
    return {QStringLiteral("clw2"), QStringLiteral("clw")};
}

}  // namespace

const QString& ResourceWorkPage::forbiddenCharacters() {
    static const QString characters = QStringLiteral("*/|:<>?\"\\");
    return characters;
}

QString ResourceWorkPage::dateText(const QString& path) {
    const std::optional<qint64> changed = localStatusChangeTime(path);
    if (!changed) return {};
    return QDateTime::fromMSecsSinceEpoch(*changed).toLocalTime().toString(
        QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
}

ResourceWorkPage::ResourceWorkPage(EditorContext& editor, ResourceServices services, QWidget* parent)
    : QWidget(parent), editor_(editor), services_(services.withDefaults()) {
    setObjectName(QStringLiteral("worksPage"));
    useWhiteGround(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("worksArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 0px; }"
        "QScrollBar::handle:vertical { background: #c1c1c1; border-radius: 4px; min-height: 50px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("worksRows"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The stretch stays behind the rows, which are inserted before it, and so holds a short list
    // at the top.
    column_->addStretch(1);
    area_->setWidget(content_);
    outer->addWidget(area_);
    rebuild();
}

ResourceWorkPage::~ResourceWorkPage() {
    // Comes first so that events sent while the menu is deleted no longer reach this page's
    // filter. Removing a filter that is not installed does nothing.
    qApp->removeEventFilter(this);
    delete menu_.data();
}

// Any position outside the list, including the -1 for none, gives null; callers rely on this
// instead of checking the range themselves.
WorksRow* ResourceWorkPage::row(int index) const {
    return index >= 0 && index < rowCount() ? rows_[index] : nullptr;
}

// Brings the widgets into line with the settings, hovered_ and edited_. Rows are made anew only
// when the list of paths differs; otherwise the existing ones are just repainted. The name field
// is created or dropped last, because it is a child of the edited row and needs that row to exist.
void ResourceWorkPage::rebuild() {
    const QStringList paths = editor_.config().worksHistory();
    if (paths != paths_ || static_cast<int>(rows_.size()) != paths.size()) {
        for (WorksRow* old : rows_) {
            // Hidden at once but deleted later, so that an old row still handling an event is not
            // destroyed under it.
            old->hide();
            old->deleteLater();
        }
        rows_.clear();
        paths_ = paths;
        for (int i = 0; i < paths_.size(); ++i) {
            auto* made = new WorksRow(*this, i, paths_[i], content_);
            column_->insertWidget(i, made);
            rows_.push_back(made);
        }
        // These are positions, not paths. If the last of three rows was hovered and one entry
        // goes, position 2 is past the end and becomes -1.
        if (hovered_ >= rowCount()) hovered_ = -1;
        if (edited_ >= rowCount()) edited_ = -1;
    }
    for (int i = 0; i < rowCount(); ++i) {
        rows_[i]->setHovered(i == hovered_);
        rows_[i]->update();
    }

    WorksRow* edited = row(edited_);
    if (edited == nullptr && field_) {
        // The filter goes first so that hiding the focused field does not report a focus loss
        // here. Deletion is deferred because finishRename may have been called from the field's
        // own focus event.
        qApp->removeEventFilter(this);
        field_->hide();
        field_->deleteLater();
        field_ = nullptr;
    }
    // A new field is needed when the edit starts, when it moves to another row, and when the
    // edited row itself was replaced. A repaint for hovering keeps the field and the text typed so
    // far.
    if (edited != nullptr && (!field_ || field_->parentWidget() != edited)) {
        delete field_.data();
        field_ = new QLineEdit(edited);
        field_->setObjectName(QStringLiteral("worksNameField"));
        field_->setMaxLength(kNameMaxLength);
        field_->setFixedWidth(kNameFieldWidth);
        field_->setGeometry(
            QRect(edited->nameRect().topLeft(), QSize(kNameFieldWidth, edited->nameRect().height())));
        field_->setStyleSheet(
            QStringLiteral("QLineEdit { border: 1px solid #009fff; background: white; font-size: 12px; "
                           "padding: 0px 2px; }"));
        keepEditorKeys(field_);
        field_->show();
        field_->setFocus(Qt::OtherFocusReason);
        // Installed on the application because a click on a widget that takes no focus would not
        // end the edit by itself. Installing the same filter again does not make it run twice.
        qApp->installEventFilter(this);
    }
}

void ResourceWorkPage::setHoveredRow(int index) {
    // Keeps repeated reports of the same row from reading the settings and repainting each time.
    if (hovered_ == index) return;
    hovered_ = index;
    rebuild();
}

void ResourceWorkPage::openRow(int index) {
    const WorksRow* shown = row(index);
    if (shown == nullptr || !services_.loadWorks) return;
    // Detached, so the call returns without waiting for the project to load.
    services_.loadWorks(editor_, shown->path()).detach();
}

void ResourceWorkPage::showContextMenu(int index, QPoint globalPosition) {
    const WorksRow* shown = row(index);
    if (shown == nullptr) return;
    // Copied for the entries that reveal or remove, which act on the file the menu was opened for.
    // Open and rename instead look up the row by its index when chosen.
    const QString path = shown->path();
    const intl::S& s = intl::S::of(&editor_.window());
    // At most one menu exists. One already closed has deleted itself and left the guarded pointer
    // null, so this is harmless then.
    delete menu_.data();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("worksMenu"));
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->setStyleSheet(QStringLiteral(
        "QMenu { background: #f2f2f2; border: 1px solid #c8c8c8; padding: 0px; }"
        "QMenu::item { height: 25px; padding: 0px 2px 0px 20px; color: black; font-size: 12px; }"
        "QMenu::item:selected { background: #e0e0e0; }"
        "QMenu::separator { height: 1px; background: #c8c8c8; margin: 0px 2px 0px 20px; }"));
    connect(menu_->addAction(s.editProject()), &QAction::triggered, this, [this, index] { openRow(index); });
    connect(menu_->addAction(s.rename()), &QAction::triggered, this, [this, index] { startRename(index); });
    connect(menu_->addAction(s.openDir()), &QAction::triggered, this, [this, path] {
        if (services_.revealFile) services_.revealFile(path);
    });
    menu_->addSeparator();
    connect(menu_->addAction(s.loadProject()), &QAction::triggered, this, [this] { loadProject().detach(); });
    connect(menu_->addAction(s.removeFromList()), &QAction::triggered, this, [this, path] {
        editor_.config().removeWorks(path);
        rebuild();
    });
    menu_->popup(globalPosition);
}

void ResourceWorkPage::startRename(int index) {
    const WorksRow* shown = row(index);
    if (shown == nullptr) return;
    // Must be set before rebuild, which creates the field for this row; only then can the text be
    // filled in.
    edited_ = index;
    rebuild();
    field_->setText(shownPath(QFileInfo(shown->path()).completeBaseName()));
    field_->selectAll();
}

void ResourceWorkPage::showNameHint(const QString& message) {
    const intl::S& s = intl::S::of(&editor_.window());
    // The window is the parent, not the page, so the hint survives a change of tab. It opens
    // without blocking and deletes itself when closed.
    auto* hint = new MessageDialog(
        MessageDialog::Options{QSize(300, 140), s.hint(), message, {{s.confirm(), 1}}}, &editor_.window());
    hint->setObjectName(QStringLiteral("nameHint"));
    hint->setAttribute(Qt::WA_DeleteOnClose);
    hint->open();
}

// Ends the edit whatever the outcome: after a refused or unchanged name the field closes just the
// same and the row keeps its old name.
void ResourceWorkPage::finishRename() {
    // Ending the edit takes the focus from the field, which would end it again.
    if (finishing_) return;
    finishing_ = true;
    const WorksRow* shown = row(edited_);
    if (shown != nullptr && field_) {
        const QString name = field_->text();
        const QString oldPath = shown->path();
        const bool refused =
            std::any_of(name.begin(), name.end(), [](QChar c) { return forbiddenCharacters().contains(c); });
        const intl::S& s = intl::S::of(&editor_.window());
        if (refused) {
            showNameHint(s.nameLimit());
        } else if (name.isEmpty()) {
            // An empty name would leave a hidden file named by the extension alone.
            showNameHint(s.nameEmpty());
        } else if (name != shownPath(QFileInfo(oldPath).completeBaseName())) {
            // The name as shown, unchanged, keeps the bytes the shown form stands for.
            rename(oldPath, QFileInfo(oldPath).dir().filePath(name + extensionOf(oldPath)));
        }
    }
    // Cleared before rebuild so that it drops the field; the same call reads the history again and
    // so shows a new path.
    edited_ = -1;
    rebuild();
    finishing_ = false;
}

bool ResourceWorkPage::rename(const QString& oldPath, const QString& newPath) {
    if (newPath == oldPath) return false;
    if (!editor_.config().renameWorks(oldPath, newPath)) return false;
    // The open project's path is touched only after the settings report success, so a failed
    // rename leaves it alone.
    if (editor_.appModel().worksPath() == oldPath) editor_.appModel().setWorksPath(newPath);
    return true;
}

embedder::Task<void> ResourceWorkPage::loadProject() {
    // The page may go while the dialog is open; the project still opens.
    EditorContext& editor = editor_;
    // Copied into the coroutine because the members may be gone after the first co_await; nothing
    // below may use them.
    const ResourceServices services = services_;
    const QStringList extensions = projectExtensions();
    const QString folder = LastPickedDirectory::get();
    QWidget* const window = &editor.window();
    const QStringList picked =
        co_await services.pickFiles(window, ResourceServices::Pick::OneFile, extensions, folder);
    QString path;
    // The last non-empty entry wins. With none, the coroutine ends and the remembered folder stays
    // as it was.
    for (const QString& candidate : picked)
        if (!candidate.isEmpty()) path = candidate;
    if (path.isEmpty()) co_return;
    LastPickedDirectory::setFromFile(path);
    if (services.loadWorks) co_await services.loadWorks(editor, path);
}

bool ResourceWorkPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::FocusOut) {
        // A menu or a dialog of the window taking the focus for a moment does not end the edit.
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() != Qt::PopupFocusReason) finishRename();
        // Not consumed, so the field still handles its own loss of focus.
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && field_) {
        // The application filter also sees objects that are no widgets, which the cast weeds out.
        // Only presses within the page and outside the field count; the context menu is a window
        // of its own, so isAncestorOf excludes it.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget != field_ && isAncestorOf(widget) && !field_->isAncestorOf(widget))
            finishRename();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
