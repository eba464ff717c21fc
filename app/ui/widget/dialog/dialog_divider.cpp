/*
 * Paints a one-pixel line across its full width; while switched off it keeps its height, so the
 * widgets around it stay in place.
 */
#include "dialog_divider.h"

#include <QPainter>

#include "ui/widget/parts/control_colors.h"

namespace cutloom {

DialogDivider::DialogDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
}

void DialogDivider::setDrawn(bool drawn) {
    drawn_ = drawn;
    update();
}

void DialogDivider::paintEvent(QPaintEvent*) {
    if (!drawn_) return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(control_colors::kHairline));
}

}  // namespace cutloom
