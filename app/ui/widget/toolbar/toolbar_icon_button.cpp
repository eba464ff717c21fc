/*
 * Loads both pictures once in the constructor and picks one by the enabled state at each paint.
 */
#include "ui/widget/toolbar/toolbar_icon_button.h"

#include <QPainter>

#include "ui/widget/parts/control_painting.h"

namespace cutloom {

ToolbarIconButton::ToolbarIconButton(QSize size, const QString& picture, const QString& disabledPicture,
                                     QWidget* parent)
    : HoverButton(parent),
      size_(size),
      picture_(loadControlPicture(picture)),
      disabledPicture_(loadControlPicture(disabledPicture)) {
    // Fixes the button to the size sizeHint reports, so a layout cannot stretch it and rect() in
    // paintEvent keeps these dimensions.
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
}

void ToolbarIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPicture(painter, rect(), isEnabled() ? picture_ : disabledPicture_);
    if (hasFocus()) paintFocusFrame(painter, rect());
}

}  // namespace cutloom
