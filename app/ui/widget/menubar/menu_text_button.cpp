/*
 * Sizes and paints a flat text button whose ground depends on the pressed and hovered states; text
 * and focus frame are drawn over it.
 */
#include "ui/widget/menubar/menu_text_button.h"

#include <QPainter>

#include <algorithm>

#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr QSize kMinimum(54, 32);
constexpr int kPadding = 8;
const QColor kMarkColor(0xcc, 0xcc, 0xcc);

}  // namespace

MenuTextButton::MenuTextButton(const QString& text, QWidget* parent) : HoverButton(parent) {
    setText(text);
    setFont(controlFont(12));
    setCursor(Qt::PointingHandCursor);
}

QSize MenuTextButton::sizeHint() const {
    // A text 30 px wide needs 30 + 16 = 46 px and gets the minimum of 54; one 50 px wide gets 66.
    return QSize(std::max(kMinimum.width(), fontMetrics().horizontalAdvance(text()) + 2 * kPadding),
                 kMinimum.height());
}

void MenuTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pressed is tested first, so a button that is both pressed and hovered gets the filled
    // ground.
    if (isDown()) {
        painter.fillRect(rect(), kMarkColor);
    } else if (isHovered()) {
        painter.setPen(kMarkColor);
        // A 1 px outline reaches one pixel past the rectangle's width and height, so without the
        // reduction its right and bottom edges would be clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
}

}  // namespace cutloom
