#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "ui/widget/delayed_actions.h"
#include "ui/widget/shell_services.h"
#include "ui/widget/single_instance_manager.h"

class QMainWindow;

namespace cutloom {

class EditorContext;
class EditorShortcuts;
class MessageDialog;
class TimerSource;
class WindowCloseGuard;

// The editor's lifecycle inside the window, from the end of the splash to the window's close.
//
// start(), in this order: old cached waveforms are deleted; the window's close button is intercepted; the
// preview render thread starts (not waited for); the auto-save timer is armed; the keyboard shortcuts are
// installed; then either the auto-save copies of editors that no longer run are offered for restoring, from
// 3 s later, one after another, newest first (a project named on the command line is then not opened), or
// a first argument ending in ".clw" or ".clw2" is opened 1 s later; last, the shell listens for second
// launches. A copy whose editor still runs is never offered, and each orphaned copy is offered by one editor
// once: "continue" restores it (moved onto its project file with one rename and opened, where the project
// has a file in a folder that takes new files; otherwise opened as its project with the edits unsaved),
// "discard" (or closing the box) deletes it; one left unanswered when the window closes is offered again at
// the next start. Only the editor's own copies are ever offered (see AutoSaveRegistry).
//
// Closing: a close request is ignored while an export runs. One that comes while a project opens (its
// progress box lets it through) stops the opening first, the project left as it was, then closes as usual.
// With unsaved changes one question (280 x 140: Save / Don't save / Cancel) is asked, never two at a time.
// Save closes only when the save succeeded, and only then goes the auto-save copy; Don't save drops this
// editor's own copy and closes; Cancel keeps everything. Without unsaved changes this editor's copy (of
// changes undone since) goes too. Closing writes the settings file, stops the preview thread and, once it has
// ended, lets the editor's screens, the project's scene and the media core's views go (tearDown), empties the
// timeline's caches, then closes the window. GUI thread only.
class EditApp : public QObject, public SingleInstanceListener {
    Q_OBJECT

  public:
    static constexpr int kRestoreDelayMs = 3000;
    static constexpr int kOpenDelayMs = 1000;

    struct Options {
        QStringList arguments;  // the command line without the program
        // Deletes the editor's screens and its context (the project and its scene go with it). Called once,
        // after the preview thread has ended; the shell touches neither afterwards.
        std::function<void()> tearDown;
    };

    // editor, services, timers and instances must outlive the shell (the editor until tearDown).
    EditApp(EditorContext& editor, const ShellServices& services, TimerSource& timers,
            SingleInstanceManager& instances, Options options, QObject* parent = nullptr);
    // The shell's end when the window did not close through it: shortcuts, auto-save, close interception and
    // listeners go, and the preview thread's handle is dropped at once.
    ~EditApp() override;

    void start();

    // The window's close button (also any other close request while the shell intercepts them).
    void onWindowClose();
    void onSecondInstance(const QStringList& arguments) override;

    bool isClosing() const { return closing_; }
    // The open close question, or null.
    MessageDialog* closeQuestion() const;

  signals:
    // The window has been closed by the close sequence.
    void closed();

  private:
    void offerNextRestore();
    embedder::Task<void> restoreAnswered(AutoSaveCopy copy, std::optional<int> answer);
    embedder::Task<void> closeAnswered(std::optional<int> answer);
    embedder::Task<void> stopWorksThenClose();
    void dropAutoSaveFile();
    void startRenderer();
    void closeApp();
    embedder::Task<void> stopRenderer();
    void finishClose();
    void openLater(const QString& path);
    void clearCaches();
    void flushSettings();
    void log(UiLogLevel level, const QString& text) const;

    EditorContext* editor_;  // null once torn down
    const ShellServices& services_;
    SingleInstanceManager& instances_;
    Options options_;
    QMainWindow& window_;
    TimerSource& timers_;
    DelayedActions delayed_;
    std::unique_ptr<WindowCloseGuard> closeGuard_;
    std::unique_ptr<EditorShortcuts> shortcuts_;
    QPointer<MessageDialog> closeQuestion_;
    QPointer<MessageDialog> restoreOffer_;
    std::vector<AutoSaveCopy> orphans_;  // still to offer, newest first
    std::size_t orphansOffered_ = 0;
    std::size_t orphansFound_ = 0;
    bool started_ = false;
    bool closing_ = false;
    bool stoppingWorks_ = false;
    bool previewStopped_ = false;
    bool cachesCleared_ = false;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
