/*
 * Loads both pictures once at construction and picks one at each paint by the hover state that
 * HoverButton keeps.
 */
#include "styled_icon_button.h"

#include <QPainter>

#include "control_painting.h"

namespace cutloom {

StyledIconButton::StyledIconButton(QSize size, const QString& normalPicture, const QString& hoverPicture,
                                   const QString& tooltip, QWidget* parent)
    : HoverButton(parent),
      size_(size),
      normal_(loadControlPicture(normalPicture)),
      hover_(loadControlPicture(hoverPicture)) {
    setToolTip(tooltip);
    setFixedSize(size);
}

QSize StyledIconButton::sizeHint() const {
    return size_;
}

void StyledIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPicture(painter, rect(), isHovered() ? hover_ : normal_);
    // Painted after the picture, which fills the same rectangle and would otherwise cover the
    // frame.
    if (hasFocus()) paintFocusFrame(painter, rect());
}

}  // namespace cutloom
