/*
 * Folds enter, leave and enabled-change events into one hovered flag and repaints only when it
 * flips.
 */
#include "hover_button.h"

#include <QEvent>

namespace cutloom {

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    if (tracksHover()) setHovered(true);
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void HoverButton::changeEvent(QEvent* event) {
    // Clears the flag where a subclass stops tracking while disabled; enabling the button again
    // sets nothing here until the pointer next enters.
    if (event->type() == QEvent::EnabledChange && !tracksHover()) setHovered(false);
    QAbstractButton::changeEvent(event);
}

void HoverButton::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    update();
}

}  // namespace cutloom
