/*
 * Runs one editor window from start to close. start sets up the close guard, the preview, the
 * auto-save callback and the shortcuts, then schedules either the restore offers for orphaned
 * auto-save copies or the opening of a project named in the arguments. A close request enters
 * onWindowClose, which may first stop running works or ask about unsaved changes; closeApp then
 * leads through stopRenderer, which waits for the preview, to finishClose, which takes the rest
 * down. finishClose also sets editor_ to null, so code that resumes or fires later checks it
 * again.
 */
#include "ui/widget/edit_app.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>

#include <chrono>
#include <exception>
#include <utility>

#include "app_config/app_config.h"
#include "controller/auto_save_registry.h"
#include "embedder/exception_text.h"
#include "l10n.h"
#include "nimbic/gs_view.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/editor_shortcuts.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/shell_services.h"
#include "ui/widget/window_close_guard.h"
#include "undo/change_stack.h"

namespace cutloom {
namespace {

// Only the first argument counts, and the suffix match is case-sensitive.
bool namesProject(const QStringList& arguments) {
    return !arguments.isEmpty() && (arguments.first().endsWith(QStringLiteral(".clw")) ||
                                    arguments.first().endsWith(QStringLiteral(".clw2")));
}

QString errorText(const std::exception_ptr& error) {
    return QString::fromStdString(embedder::exceptionText(error));
}

}  // namespace

EditApp::EditApp(EditorContext& editor, const ShellServices& services, TimerSource& timers,
                 SingleInstanceManager& instances, Options options, QObject* parent)
    : QObject(parent),
      editor_(&editor),
      services_(services),
      instances_(instances),
      options_(std::move(options)),
      window_(editor.window()),
      timers_(timers),
      delayed_(timers) {}

EditApp::~EditApp() {
    // Without start there is nothing to take down. After a completed close, previewStopped_ and
    // cachesCleared_ keep the preview and the caches from being dropped a second time.
    if (!started_) return;
    instances_.removeListener(this);
    delayed_.cancelAll();
    shortcuts_.reset();
    if (services_.setAutoSaveCallback) services_.setAutoSaveCallback({});
    closeGuard_.reset();
    delete closeQuestion_.data();
    delete restoreOffer_.data();
    if (!previewStopped_ && services_.dropPreview) services_.dropPreview();
    clearCaches();
}

MessageDialog* EditApp::closeQuestion() const {
    return closeQuestion_;
}

void EditApp::start() {
    started_ = true;
    if (services_.deleteOldWaveforms) services_.deleteOldWaveforms();

    closeGuard_ = std::make_unique<WindowCloseGuard>(window_);
    // Queued: the sequence runs after the refused close event, and may end the guard and close the window.
    connect(closeGuard_.get(), &WindowCloseGuard::closeRequested, this, &EditApp::onWindowClose,
            Qt::QueuedConnection);

    startRenderer();

    if (services_.setAutoSaveCallback && services_.autoSaveWorks) {
        services_.setAutoSaveCallback(lifetime_.guard([this] {
            if (editor_ != nullptr) services_.autoSaveWorks(*editor_).detach();
        }));
    }

    shortcuts_ = std::make_unique<EditorShortcuts>(*editor_, services_, timers_);

    if (services_.takeOrphanedAutoSaves)
        orphans_ = services_.takeOrphanedAutoSaves(editor_->config().autoSavePath());
    // Kept apart from the list, which shrinks with each offer, so that the title can count
    // "(1/3)", "(2/3)" and so on.
    orphansFound_ = orphans_.size();
    // Restore offers take precedence: when there are orphans, start does not open the project
    // named in the arguments.
    if (!orphans_.empty()) {
        delayed_.after(std::chrono::milliseconds(kRestoreDelayMs), [this] { offerNextRestore(); });
    } else if (namesProject(options_.arguments)) {
        openLater(options_.arguments.first());
    }
    instances_.addListener(this);
}

// The preview render thread, not waited for.
void EditApp::startRenderer() {
    if (services_.startPreview) services_.startPreview();
}

void EditApp::onSecondInstance(const QStringList& arguments) {
    if (namesProject(arguments)) openLater(arguments.first());
}

void EditApp::openLater(const QString& path) {
    delayed_.after(std::chrono::milliseconds(kOpenDelayMs), [this, path] {
        if (editor_ != nullptr && services_.loadWorks) services_.loadWorks(*editor_, path).detach();
    });
}

// --- Restore offer ---

void EditApp::offerNextRestore() {
    if (editor_ == nullptr || closing_) return;
    // A copy deleted meanwhile (by hand) has nothing left to offer.
    orphansFound_ -=
        std::erase_if(orphans_, [](const AutoSaveCopy& copy) { return !QFileInfo::exists(copy.copy); });
    if (orphans_.empty()) return;
    // Taken by value, since the erase below would leave a reference pointing at another entry or
    // at none.
    const AutoSaveCopy copy = orphans_.front();
    orphans_.erase(orphans_.begin());
    ++orphansOffered_;
    QString name = QFileInfo(copy.copy).fileName();
    if (orphansFound_ > 1) name += QStringLiteral(" (%1/%2)").arg(orphansOffered_).arg(orphansFound_);
    const intl::S& s = intl::S::of(&window_);
    const MessageDialog::Options options{QSize(320, 140),
                                         s.hint(),
                                         s.restartProject(name),
                                         {{s.mainContinue(), 1}, {s.discard(), 2}},
                                         MessageDialog::ButtonAlignment::End};
    auto* box = new MessageDialog(options, &window_);
    box->setObjectName(QStringLiteral("restoreOffer"));
    // Remembered so that a close or the destructor can delete a box that is still open.
    restoreOffer_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &MessageDialog::answered, this,
            [this, copy](std::optional<int> answer) { restoreAnswered(copy, answer).detach(); });
    box->open();
}

// The copy is passed by value because the coroutine outlives the call that starts it, and the box
// with its handler may be gone by the time the restore finishes.
embedder::Task<void> EditApp::restoreAnswered(AutoSaveCopy copy, std::optional<int> answer) {
    const embedder::LifetimeToken alive = lifetime_.token();
    if (answer == 1) {
        QString failure;
        if (services_.restoreAutoSave && editor_ != nullptr) {
            // The exception is carried out of the handler so that the lifetime check comes before
            // anything else: on failure too, this object may have been destroyed during the wait.
            std::exception_ptr error;
            try {
                const bool restored = co_await services_.restoreAutoSave(*editor_, copy);
                static_cast<void>(restored);
            } catch (...) {
                error = std::current_exception();
            }
            if (!alive) co_return;
            if (error) failure = errorText(error);
        }
        // A copy that did not open stays where it is, for the next start.
        if (!failure.isEmpty()) log(UiLogLevel::Error, "load temp works error: " + failure);
    } else if (services_.discardAutoSave) {
        services_.discardAutoSave(copy);
    }
    if (editor_ == nullptr) co_return;
    // The settings' copy is an older editor's way to find it; the registry knows every copy now.
    editor_->config().setAutoSavePath(QString());
    // Written now rather than at close, so that the cleared path is on disk before the next offer
    // opens.
    flushSettings();
    // The offers form a chain: each answer leads to the next box, so two are not open at once.
    offerNextRestore();
}

// --- Close sequence ---

void EditApp::onWindowClose() {
    // The checks run in a fixed order: a close under way swallows the request, a running export
    // refuses it, running works are stopped first, and only then do unsaved changes matter.
    if (closing_ || editor_ == nullptr) return;
    if (services_.exportBusy && services_.exportBusy()) return;
    if (services_.worksBusy && services_.stopWorks && services_.worksBusy(*editor_)) {
        // Further close requests during the wait end here without starting a second stop.
        if (!stoppingWorks_) stopWorksThenClose().detach();
        return;
    }
    if (!ChangeStack::instance().isChanged()) {
        // Nothing unsaved: a copy of changes undone since is of no use.
        if (services_.dropOwnAutoSave) services_.dropOwnAutoSave(*editor_);
        closeApp();
        return;
    }
    // The question is already open; another close request must not stack a second box on it.
    if (closeQuestion_) return;
    const intl::S& s = intl::S::of(&window_);
    const MessageDialog::Options options{QSize(280, 140),
                                         s.hint(),
                                         s.titleAskSave(),
                                         {{s.save(), 1}, {s.noneSave(), 2}, {s.cancel(), 0}},
                                         MessageDialog::ButtonAlignment::End};
    auto* box = new MessageDialog(options, &window_);
    box->setObjectName(QStringLiteral("closeQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &MessageDialog::answered, this,
            [this](std::optional<int> answer) { closeAnswered(answer).detach(); });
    closeQuestion_ = box;
    box->open();
}

embedder::Task<void> EditApp::stopWorksThenClose() {
    const embedder::LifetimeToken alive = lifetime_.token();
    stoppingWorks_ = true;
    co_await services_.stopWorks(*editor_);
    if (!alive) co_return;
    stoppingWorks_ = false;
    // Runs all the checks again from the top, because an export or a new change may have begun
    // during the wait.
    onWindowClose();
}

embedder::Task<void> EditApp::closeAnswered(std::optional<int> answer) {
    const embedder::LifetimeToken alive = lifetime_.token();
    // Cleared at once, so that after a cancel or a failed save the next close request can ask
    // again without depending on when the box is deleted.
    closeQuestion_ = nullptr;
    if (editor_ == nullptr || (answer != 1 && answer != 2)) co_return;
    if (answer == 1) {
        // The auto-save copy protects the changes until they are safely on disk.
        bool saved = false;
        if (services_.saveWorks) {
            try {
                saved = co_await services_.saveWorks(*editor_);
            } catch (...) {
                saved = false;
            }
            if (!alive) co_return;
        }
        // A save that threw, returned false or had no service ends the close here: the window
        // stays open and the auto-save copy stays in place.
        if (!saved || editor_ == nullptr) co_return;
    }
    // Reached after a successful save or the choice not to save. It comes before closeApp because
    // the path it may clear in the settings is written by the flush there.
    dropAutoSaveFile();
    closeApp();
}

void EditApp::dropAutoSaveFile() {
    // Only this editor's own copy: the settings may name another editor's.
    if (services_.dropOwnAutoSave) {
        services_.dropOwnAutoSave(*editor_);
        return;
    }
    AppConfig& config = editor_->config();
    if (config.autoSavePath().isEmpty()) return;
    // Only a file named as the editor names its copies, never a link: the settings may name anything.
    if (AutoSaveRegistry::isCopyName(QFileInfo(config.autoSavePath()).fileName()) &&
        !QFileInfo(config.autoSavePath()).isSymLink())
        QFile::remove(config.autoSavePath());
    config.setAutoSavePath(QString());
}

void EditApp::closeApp() {
    if (closing_) return;
    // Never reset: from here on, close requests and restore offers return early. The flush must
    // follow now, while editor_ is still set.
    closing_ = true;
    flushSettings();
    stopRenderer().detach();
}

embedder::Task<void> EditApp::stopRenderer() {
    const embedder::LifetimeToken alive = lifetime_.token();
    if (services_.stopPreview) {
        co_await services_.stopPreview();
        if (!alive) co_return;
    }
    // Set before finishClose, so that a destructor running from there on does not drop a preview
    // that has already stopped.
    previewStopped_ = true;
    finishClose();
}

// The preview thread has ended: nothing draws the scene or the views any more.
void EditApp::finishClose() {
    instances_.removeListener(this);
    delayed_.cancelAll();
    shortcuts_.reset();
    if (services_.setAutoSaveCallback) services_.setAutoSaveCallback({});
    delete closeQuestion_.data();
    delete restoreOffer_.data();
    // Cleared before the teardown, so that whatever runs during it or after it finds no editor
    // instead of one being destroyed.
    editor_ = nullptr;
    if (options_.tearDown) options_.tearDown();
    nimbic::GsView::destroyAll();
    clearCaches();
    // The guard refuses the window's close events, so it has to go before close is called.
    closeGuard_.reset();
    window_.close();
    emit closed();
}

// The timeline's process-wide caches live as long as the editor's window.
void EditApp::clearCaches() {
    // Both finishClose and the destructor come here; the first call does the work.
    if (cachesCleared_) return;
    cachesCleared_ = true;
    if (services_.clearTimelineCaches) services_.clearTimelineCaches();
}

void EditApp::flushSettings() {
    if (editor_ == nullptr) return;
    const AppConfig::Result written = editor_->config().flush();
    // A failed write is only logged; it does not hold up the close.
    if (!written) log(UiLogLevel::Error, "save config error: " + written.error);
}

void EditApp::log(UiLogLevel level, const QString& text) const {
    if (services_.log) services_.log(level, text);
}

}  // namespace cutloom
