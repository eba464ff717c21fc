/*
 * Loads its three pictures once at construction, then picks one at each paint from the checked and
 * hover states. The selected state is the button's own checked flag, so no second field has to be
 * kept in step.
 */
#include "selectable_button.h"

#include <QPainter>
#include <QPainterPath>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr qreal kCorner = 4;

}  // namespace

SelectableButton::SelectableButton(QSize size, const Pictures& pictures, bool selected, QWidget* parent)
    : HoverButton(parent),
      size_(size),
      normal_(loadControlPicture(pictures.normal)),
      hover_(loadControlPicture(pictures.hover)),
      selected_(loadControlPicture(pictures.selected)) {
    // Must come before setChecked(): Qt ignores that call on a button that is not checkable.
    setCheckable(true);
    setChecked(selected);
    setFixedSize(size);
}

QSize SelectableButton::sizeHint() const {
    return size_;
}

void SelectableButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isSelected() || isHovered()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect()), kCorner, kCorner);
        painter.fillPath(ground, QColor::fromRgba(control_colors::kLightBlue));
    }
    // Selected wins over hover.
    drawPicture(painter, rect(), isSelected() ? selected_ : (isHovered() ? hover_ : normal_));
    if (hasFocus()) paintFocusFrame(painter, rect());
}

}  // namespace cutloom
