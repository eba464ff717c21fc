#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace cutloom {

// Watches the application's dialogs (QDialog windows: the editor's own, its file and colour dialogs) and
// hands the keyboard back to the editor when the last open one closes, whichever way it closes (its cross,
// Esc, a button, or its owner). The editor's window then holds the keyboard focus itself, so its shortcuts
// act at once: Qt would give the window back its last focus widget, or, when it had none, the first widget
// that takes Tab, either of which may keep Space from the editor (a text field) or act on it (a button).
// While another dialog is still open nothing changes, and a window that is not shown is left alone.
//
// When the closed dialog had the keyboard, the editor's window is also activated on the loop's next turn
// unless another dialog came up meanwhile: with no window manager, or one that activates nothing when a
// transient window goes, no window of the application would have the keyboard. GUI thread only.
class DialogObserver : public QObject {
    Q_OBJECT

  public:
    // window: the editor's main window; the observer may outlive it.
    explicit DialogObserver(QWidget& window, QObject* parent = nullptr);
    ~DialogObserver() override;

    // The dialogs shown now.
    int openDialogs() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The editor's window is shown and no dialog is.
    bool editorAlone() const;
    void dialogHidden(bool hadKeyboard);

    QPointer<QWidget> window_;
};

}  // namespace cutloom
