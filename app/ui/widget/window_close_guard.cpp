/*
 * Filters one window's events and, while armed, turns its close events into a signal.
 */
#include "ui/widget/window_close_guard.h"

#include <QEvent>
#include <QWidget>

namespace cutloom {

WindowCloseGuard::WindowCloseGuard(QWidget& window, QObject* parent) : QObject(parent), window_(&window) {
    window.installEventFilter(this);
}

WindowCloseGuard::~WindowCloseGuard() {
    disarm();
}

void WindowCloseGuard::disarm() {
    if (!armed_) return;
    armed_ = false;
    if (window_) window_->removeEventFilter(this);
}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (armed_ && watched == window_ && event->type() == QEvent::Close) {
        // An ignored close event makes QWidget::close() return false and leaves the window open;
        // returning true also keeps the event from the window's own handler.
        event->ignore();
        emit closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace cutloom
