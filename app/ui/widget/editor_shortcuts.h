#pragma once

#include <QObject>

#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "ui/widget/delayed_actions.h"
#include "ui/widget/dialog_observer.h"

class QKeyEvent;
class QWidget;

namespace cutloom {

class EditorContext;
class TimerSource;
struct ShellServices;

// The editor's keyboard shortcuts: an application event filter that acts on the keys bound for the main
// window, whatever widget of it has the keyboard focus (arrows in a text field move its caret and also step
// the cursor). Keys that reach a dialog, a popup or another window never act; they stay where they are.
//
//   Control down / up     the track area's Control-held flag on / off
//   Shift down / up       auto-align inverted while Shift is held (a held key's repeats flip nothing),
//                         then restored
//   Control+Z / Control+Y undo / redo, when the undo stack can
//   Left / Right          stop playback, then one frame back / forward (also on key repeat)
//   Space                 stop playing or recording; otherwise play from the cursor, or from 0 when the
//                         cursor is within 40 ms of the end
//   Control+Enter         play from 0
//   Control+S             save, 100 ms later
//   F5                    maximise or restore the preview, on the loop's next turn (the layout change
//                         deletes the focused widget the key is still being delivered to)
//
// Only the arrows act on key repeat. Space, Z, Y and Enter stay with text fields and spin boxes that have the
// focus (editor_keys.h, and any Qt text field or spin box). A key that acts is also consumed when no widget
// of the window has the focus; otherwise it goes on to the focused widget too. The editor's buttons and
// controls never take the focus, and when the last dialog closes the window itself takes it (DialogObserver),
// so the keys act again after any dialog. GUI thread only.
class EditorShortcuts : public QObject {
    Q_OBJECT

  public:
    static constexpr int kSaveDelayMs = 100;
    static constexpr int kRestartMarginMs = 40;

    // The shortcuts act on the editor's window and models and through the services; all must outlive this.
    EditorShortcuts(EditorContext& editor, const ShellServices& services, TimerSource& timers,
                    QObject* parent = nullptr);
    ~EditorShortcuts() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Whether the event is bound for the editor's window: its first receiver (the focus widget, or the window
    // when nothing has the focus) lies in the window and no popup is open.
    bool boundForEditor(const QWidget& receiver) const;
    // Answers whether the key acted.
    bool keyDown(const QKeyEvent& event);
    bool keyUp(const QKeyEvent& event);
    void shiftDown();
    void releaseHeldKeys();
    void playOrStop();
    void saveLater();
    embedder::Task<void> stepFrame(int direction);

    EditorContext& editor_;
    const ShellServices& services_;
    DelayedActions delayed_;
    DialogObserver dialogs_;
    bool ctrlHeld_ = false;
    bool shiftHeld_ = false;
    bool savedAutoAlign_ = false;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
