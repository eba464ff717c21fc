#include "ui/widget/dialog_observer.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace cutloom {

DialogObserver::DialogObserver(QWidget& window, QObject* parent) : QObject(parent), window_(&window) {
    qApp->installEventFilter(this);
}

DialogObserver::~DialogObserver() {
    qApp->removeEventFilter(this);
}

int DialogObserver::openDialogs() const {
    int count = 0;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<const QDialog*>(top) != nullptr) ++count;
    return count;
}

bool DialogObserver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide) return false;
    const auto* dialog = qobject_cast<const QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow()) return false;
    // Qt has already taken its own activation from the hidden window; the platform's focus window still
    // says whether the keyboard was with the dialog.
    const QWindow* handle = dialog->windowHandle();
    const bool hadKeyboard = (handle != nullptr && QGuiApplication::focusWindow() == handle) ||
                             QApplication::activeWindow() == dialog;
    dialogHidden(hadKeyboard);
    return false;
}

bool DialogObserver::editorAlone() const {
    return window_ && window_->isVisible() && openDialogs() == 0;
}

void DialogObserver::dialogHidden(bool hadKeyboard) {
    if (!editorAlone()) return;
    // The window itself becomes its focus widget: Qt restores it when the window is active again.
    window_->setFocus(Qt::OtherFocusReason);
    if (!hadKeyboard) return;
    // On the loop's next turn, so that a dialog shown at once after this one (the export's progress after
    // its settings) keeps the keyboard.
    QTimer::singleShot(0, this, [this] {
        if (editorAlone() && !window_->isActiveWindow()) window_->activateWindow();
    });
}

}  // namespace cutloom
