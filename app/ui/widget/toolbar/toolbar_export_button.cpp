/*
 * Paints a pill-shaped button whose icon and label are centred as one block. The hover state is
 * read at each paint and changes only the fill colour.
 */
#include "ui/widget/toolbar/toolbar_export_button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr int kIconSide = 16;
constexpr int kGap = 6;

}  // namespace

ToolbarExportButton::ToolbarExportButton(const QString& label, QWidget* parent)
    : HoverButton(parent),
      icon_(loadControlPicture(QStringLiteral("assets/images/toolbar/toolbar-export.png"))) {
    setText(label);
    setFont(controlFont(14));
    // The size is constant, so a long label does not widen the button.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void ToolbarExportButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(pill, QColor::fromRgba(isHovered() ? control_colors::kDarkBlue : control_colors::kBlue));
    // With a 40 px label the block is 16 + 6 + 40 = 62 wide, so left is (100 - 62) / 2 = 19.
    const int contentWidth = kIconSide + kGap + fontMetrics().horizontalAdvance(text());
    const int left = (width() - contentWidth) / 2;
    const QRect iconArea(left, (height() - kIconSide) / 2, kIconSide, kIconSide);
    drawPicture(painter, iconArea, icon_);
    painter.setPen(Qt::white);
    painter.setFont(font());
    // QRect::right() is the last column inside the rectangle, hence the + 1: an icon at 19 ends at
    // 34 and the text starts at 41.
    painter.drawText(QRect(iconArea.right() + 1 + kGap, 0, width(), height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) paintFocusFrame(painter, rect().adjusted(4, 4, -4, -4));
}

}  // namespace cutloom
