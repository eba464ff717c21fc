/*
 * Puts each question on screen as a dialog opened without a nested event loop. The asking
 * coroutine suspends, the dialog's finished signal delivers what was chosen, and a zero timer
 * resumes the coroutine on a later turn of the loop. The progress box takes another path: nothing
 * awaits it, and it stays until closeProgress or the next showProgress. Once the window is gone, a
 * question answers none and no new progress box appears.
 */
#include "controller/works_dialog_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>

#include "embeded_plugin/embeded_platform.h"
#include "l10n.h"
#include "ui/widget/dialog/archive_dialog.h"
#include "ui/widget/dialog/create_project_dialog.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/noncancelable_progress_dialog.h"

namespace cutloom {
namespace {

// Opens a dialog and answers, from the GUI loop once it has closed, what answerOf reads from it. Callers keep
// the awaiter in a named local: GCC 12 mishandles the captures of a temporary awaiter inside a co_await.
template <typename T, typename Dialog, typename AnswerOf>
embedder::CallbackAwaiter<T> openAndWait(Dialog* dialog, AnswerOf answerOf) {
    return embedder::CallbackAwaiter<T>([dialog, answerOf](std::function<void(T)> done) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answerOf, done](int) {
            // Read here, while the dialog still exists: it deletes itself on close, so the timer's
            // lambda carries a copy of the answer and never the dialog.
            T answer = answerOf(*dialog);
            // Resumed after the dialog's own close has run to its end.
            QTimer::singleShot(0, qApp, [done, answer] { done(answer); });
        });
        dialog->open();
    });
}

}  // namespace

WorksDialogPrompts::WorksDialogPrompts(QWidget& window, AppConfig& config)
    : window_(&window), config_(config) {}

// The box is a child of the window, which may have deleted it already; the QPointer is then null
// and the delete does nothing.
WorksDialogPrompts::~WorksDialogPrompts() {
    delete progress_.data();
}

NoncancelableProgressDialog* WorksDialogPrompts::progressDialog() const {
    return progress_;
}

embedder::Task<std::optional<int>> WorksDialogPrompts::ask(WorksBox box) {
    if (!window_) co_return std::nullopt;
    const intl::S& s = intl::S::of(window_);
    MessageDialog::Options options{box.size, s.hint(), box.message, {}, MessageDialog::ButtonAlignment::End};
    for (const auto& [label, result] : box.buttons)
        options.buttons.append({label, result});
    auto* dialog = new MessageDialog(options, window_);
    dialog->setObjectName(QStringLiteral("worksBox"));
    auto answered = openAndWait<std::optional<int>>(dialog, [](MessageDialog& d) { return d.answer(); });
    co_return co_await answered;
}

embedder::Task<std::optional<QString>> WorksDialogPrompts::chooseSaveFile(QString suggestedName) {
    if (!window_) co_return std::nullopt;
    const intl::S& s = intl::S::of(window_);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location can be empty or name a folder that was never created, so the home
    // folder stands in for it.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    // Qt's own chooser: the same on every desktop, drivable in tests, and it adds ".clw2" to a bare name.
    auto* chooser = new QFileDialog(window_, s.save(), folder, QStringLiteral("*.clw2"));
    chooser->setObjectName(QStringLiteral("saveChooser"));
    chooser->setAcceptMode(QFileDialog::AcceptSave);
    chooser->setFileMode(QFileDialog::AnyFile);
    // This replaces the whole option set, so DontConfirmOverwrite stays off and the chooser itself
    // asks before it accepts an existing file.
    chooser->setOptions(QFileDialog::DontUseNativeDialog);
    // Applies only to a name without a suffix: "film" comes back as "film.clw2", "film.txt" as
    // typed.
    chooser->setDefaultSuffix(QStringLiteral("clw2"));
    chooser->selectFile(suggestedName);
    auto answered =
        openAndWait<std::optional<QString>>(chooser, [](QFileDialog& d) -> std::optional<QString> {
            // The result is checked first because a cancelled chooser can still report selected
            // files.
            if (d.result() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
            return d.selectedFiles().front();
        });
    co_return co_await answered;
}

embedder::Task<std::optional<CreateProjectInfo>> WorksDialogPrompts::createProject() {
    if (!window_) co_return std::nullopt;
    auto* dialog = new CreateProjectDialog(config_, window_);
    auto answered = openAndWait<std::optional<CreateProjectInfo>>(
        dialog, [](CreateProjectDialog& d) { return d.answer(); });
    co_return co_await answered;
}

embedder::Task<std::optional<QString>> WorksDialogPrompts::chooseArchiveFolder(QString source) {
    if (!window_) co_return std::nullopt;
    auto* dialog = new ArchiveDialog(source, config_, window_);
    auto answered = openAndWait<std::optional<QString>>(dialog, [](ArchiveDialog& d) { return d.answer(); });
    co_return co_await answered;
}

void WorksDialogPrompts::showProgress(QString message, std::function<double()> source, WindowClose close) {
    // Also gives the window's content its input back if the previous box had disabled it.
    closeProgress();
    if (!window_) return;
    const intl::S& s = intl::S::of(window_);
    progress_ = new NoncancelableProgressDialog(s.hint(), message, std::move(source), window_);
    progress_->setObjectName(QStringLiteral("worksProgress"));
    auto* mainWindow = qobject_cast<QMainWindow*>(window_.data());
    // Without a main window that has a central widget there is nothing to disable, so even Allowed
    // falls through to the modal box.
    if (close == WindowClose::Allowed && mainWindow != nullptr && mainWindow->centralWidget() != nullptr) {
        // A modal box would have the toolkit drop the window's close request: instead the box stays on top
        // without modality and the content below takes no input until it closes.
        disabled_ = mainWindow->centralWidget();
        disabled_->setEnabled(false);
        progress_->setWindowModality(Qt::NonModal);
        progress_->show();
        return;
    }
    progress_->open();
}

void WorksDialogPrompts::closeProgress() {
    if (disabled_) disabled_->setEnabled(true);
    disabled_ = nullptr;
    if (!progress_) return;
    NoncancelableProgressDialog* dialog = progress_;
    // Cleared before accept, so a slot run by the closing that calls closeProgress again finds no
    // box and returns.
    progress_ = nullptr;
    dialog->accept();
    dialog->deleteLater();
}

void WorksDialogPrompts::closePopups() {
    // Popups can be stacked, so this closes the top one until none is left; one that refuses to
    // close ends the loop, which would otherwise never finish.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close()) break;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The progress box is a dialog too and must survive this. Hidden dialogs are skipped
        // because reject would emit finished for them as well. Rejecting an open question lets its
        // waiting command go on with that dialog's answer.
        if (widget == window_ || widget == progress_ || !widget->isVisible()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        else if (auto* menu = qobject_cast<QMenu*>(widget))
            menu->close();
    }
}

void WorksDialogPrompts::reveal(QString path) {
    // Does nothing without a platform; otherwise the request is detached, so the caller neither
    // waits for it nor learns how it ended.
    if (EmbededPlatform::current() != nullptr)
        EmbededPlatform::instance().showFileInExplorer(path.toStdString()).detach();
}

}  // namespace cutloom
