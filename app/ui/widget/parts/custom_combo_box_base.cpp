/*
 * Turns pointer and key input into calls of open() and has the subclass draw the face through
 * paintFace(). Both the mouse path and the key path end in open(), which alone decides whether the
 * list may appear. Hover is kept as a flag between enter and leave, and each change of it asks for
 * a repaint.
 */
#include "custom_combo_box_base.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kListGap = 2;

}  // namespace

CustomComboBoxBase::CustomComboBoxBase(QWidget* parent) : ListChooser(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void CustomComboBoxBase::open() {
    if (!canChoose() || !isEnabled()) return;
    openList(kListGap, width(), std::nullopt,
             DropDownList::Look{Qt::white, QColor::fromRgba(control_colors::kHairline)});
}

void CustomComboBoxBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFace(painter, rect(), isHighlighted());
    if (hasFocus()) paintFocusFrame(painter, rect());
}

void CustomComboBoxBase::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    ListChooser::enterEvent(event);
}

void CustomComboBoxBase::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    ListChooser::leaveEvent(event);
}

void CustomComboBoxBase::mousePressEvent(QMouseEvent* event) {
    // Each press overwrites the flag, so pressing another button while the left one is held
    // cancels the click.
    pressed_ = event->button() == Qt::LeftButton;
}

void CustomComboBoxBase::mouseReleaseEvent(QMouseEvent* event) {
    // Only a click that began here opens: the press that closed an open list by clicking the face never
    // reaches the face, its release does.
    const bool click = std::exchange(pressed_, false) && event->button() == Qt::LeftButton;
    // Qt keeps sending mouse events to the pressed widget while a button is held, so the release
    // can lie outside the face; dragging off cancels.
    if (click && rect().contains(event->position().toPoint())) open();
}

void CustomComboBoxBase::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Down without Alt goes on to the base class.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
        (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        open();
        return;
    }
    ListChooser::keyPressEvent(event);
}

}  // namespace cutloom
