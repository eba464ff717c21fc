/*
 * The four looks (checked or not, hovered or not) are tinted once in the constructor, and painting
 * only picks one by the button's current state. A picture that fails to load leaves its two looks
 * blank, but the button keeps working.
 */
#include "custom_check_box.h"

#include <QPainter>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {

CustomCheckBox::CustomCheckBox(bool checked, QSize size, QWidget* parent) : HoverButton(parent), size_(size) {
    const QImage on = loadControlPicture(QStringLiteral("assets/images/black_checkbox_checked.png"));
    const QImage off = loadControlPicture(QStringLiteral("assets/images/black_checkbox_unchecked.png"));
    const QColor blue = QColor::fromRgba(control_colors::kBlue);
    checked_ = tintPicture(on, Qt::black);
    unchecked_ = tintPicture(off, Qt::black);
    checkedHover_ = tintPicture(on, blue);
    uncheckedHover_ = tintPicture(off, blue);
    // This must come before setChecked(), which has no effect on a button that is not checkable.
    setCheckable(true);
    setChecked(checked);
    setFixedSize(size);
}

QSize CustomCheckBox::sizeHint() const {
    return size_;
}

void CustomCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& picture =
        isChecked() ? (isHovered() ? checkedHover_ : checked_) : (isHovered() ? uncheckedHover_ : unchecked_);
    drawPicture(painter, rect(), picture);
    if (hasFocus()) paintFocusFrame(painter, rect());
}

}  // namespace cutloom
