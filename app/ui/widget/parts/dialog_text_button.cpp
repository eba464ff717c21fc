/*
 * Sizes a push button from its label and paints it in one of two looks. Both painting branches
 * read the pressed and focus state from the button itself, so the look is the only state added
 * here.
 */
#include "dialog_text_button.h"

#include <QPainter>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kMinWidth = 80;
constexpr int kMinHeight = 30;
constexpr int kPadding = 12;

}  // namespace

DialogTextButton::DialogTextButton(const QString& label, QWidget* parent) : QPushButton(label, parent) {
    setFont(controlFont(12));
    // Makes Qt repaint on enter and leave; without it the outline's border could keep a stale
    // hover colour.
    setAttribute(Qt::WA_Hover);
    setAutoDefault(true);
}

void DialogTextButton::setLook(Look look) {
    look_ = look;
    update();
}

QSize DialogTextButton::sizeHint() const {
    const int labelWidth = fontMetrics().horizontalAdvance(text());
    // A 40 px label needs 64 and gets the minimum of 80; a 70 px label gets 94.
    return {std::max(kMinWidth, labelWidth + 2 * kPadding), kMinHeight};
}

QSize DialogTextButton::minimumSizeHint() const {
    // Keeps layouts from squeezing the button below its label and padding.
    return sizeHint();
}

void DialogTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (look_ == Look::Filled) {
        painter.fillRect(rect(),
                         QColor::fromRgba(isDown() ? control_colors::kDarkBlue : control_colors::kBlue));
        if (hasFocus()) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    painter.fillRect(rect(), Qt::white);
    QRgb border = control_colors::kGrey;
    // Pressed is tested first because the pointer is normally over a pressed button too.
    if (isDown()) {
        border = control_colors::kDarkBlue;
    } else if (underMouse()) {
        border = control_colors::kBlue;
    }
    painter.setPen(QColor::fromRgba(border));
    // A one-pixel outline extends one pixel past the rectangle's width and height, so the
    // rectangle is shrunk to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (hasFocus()) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace cutloom
