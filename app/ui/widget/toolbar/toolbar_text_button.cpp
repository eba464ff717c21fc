/*
 * Paints a rounded button and derives its width from the label. sizeHint and paintEvent add up the
 * same icon, gap and text widths, so a change to one must be made in the other.
 */
#include "ui/widget/toolbar/toolbar_text_button.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr QSize kMinimum(84, 34);
constexpr int kIconSide = 16;
constexpr int kPadding = 10;
constexpr int kGap = 6;
const QColor kGround(0xf0, 0xf0, 0xf0);
const QColor kHoverGround(0xdd, 0xdd, 0xdd);

}  // namespace

ToolbarTextButton::ToolbarTextButton(const QString& label, const QString& icon, const QString& disabledIcon,
                                     QWidget* parent)
    : HoverButton(parent), icon_(loadControlPicture(icon)) {
    // An empty path leaves disabledIcon_ null, which makes paintEvent keep the normal icon.
    if (!disabledIcon.isEmpty()) disabledIcon_ = loadControlPicture(disabledIcon);
    setText(label);
    setFont(controlFont(12));
    setCursor(Qt::PointingHandCursor);
}

QSize ToolbarTextButton::sizeHint() const {
    // A 30 px label needs 10 + 16 + 6 + 30 + 10 = 72 and gets the minimum of 84; a 60 px label
    // needs 102 and gets it.
    const int width = kPadding + kIconSide + kGap + fontMetrics().horizontalAdvance(text()) + kPadding;
    return QSize(std::max(kMinimum.width(), width), kMinimum.height());
}

void ToolbarTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(ground, isEnabled() && isHovered() ? kHoverGround : kGround);

    const int contentWidth = kIconSide + kGap + fontMetrics().horizontalAdvance(text());
    // At 84 wide, a 30 px label gives left = (84 - 52) / 2 = 16. If the button is too narrow, left
    // stays at kPadding and the label is cut on the right.
    const int left = std::max(kPadding, (width() - contentWidth) / 2);
    const QRect iconArea(left, (height() - kIconSide) / 2, kIconSide, kIconSide);
    drawPicture(painter, iconArea, !isEnabled() && !disabledIcon_.isNull() ? disabledIcon_ : icon_);
    painter.setPen(QColor::fromRgba(isEnabled() ? control_colors::kInk : control_colors::kLightGrey));
    painter.setFont(font());
    painter.drawText(QRect(iconArea.right() + 1 + kGap, 0, width() - iconArea.right() - kGap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) paintFocusFrame(painter, rect().adjusted(2, 2, -2, -2));
}

}  // namespace cutloom
