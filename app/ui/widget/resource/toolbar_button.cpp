/*
 * Paints the button by hand: a rounded ground whose grey follows the hover state, then icon and
 * text centred together as one group. The icon is looked up once in the constructor; a path the
 * bundle lacks leaves it null and only the text is drawn.
 */
#include "ui/widget/resource/toolbar_button.h"

#include <QPainter>

#include "asset_bundle.h"

namespace cutloom {

ToolbarButton::ToolbarButton(const QString& iconPath, const QString& text, QWidget* parent)
    : HoverButton(parent), icon_(AssetBundle::contains(iconPath) ? AssetBundle::image(iconPath) : QImage()) {
    setText(text);
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
}

void ToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isHovered() ? QColor(0xdd, 0xdd, 0xdd) : QColor(0xf0, 0xf0, 0xf0));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    QFont label(font());
    label.setPixelSize(12);
    const QFontMetrics metrics(label);
    const int gap = 6;
    const int iconSide = 16;
    const int textWidth = metrics.horizontalAdvance(text());
    // The icon's room counts even when the icon is null. With a 30 px text in the 84 px width: (84
    // - 16 - 6 - 30) / 2 = 16, so the icon starts at 16 and the text at 38.
    const int left = (width() - iconSide - gap - textWidth) / 2;
    if (!icon_.isNull()) painter.drawImage(QRect(left, (height() - iconSide) / 2, iconSide, iconSide), icon_);
    painter.setFont(label);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(QRect(left + iconSide + gap, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace cutloom
