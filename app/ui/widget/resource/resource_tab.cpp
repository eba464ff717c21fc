/*
 * Draws a tab by hand from two pictures loaded once at construction and a single flag.
 * ResourceWidget supplies the size and the picture paths and sets the flag through setCurrent,
 * which only schedules a repaint when the flag really changes. The paint code then derives the
 * ground, bar, picture and label colour from it.
 */
#include "ui/widget/resource/resource_tab.h"

#include <QPainter>

#include <algorithm>

#include "asset_bundle.h"
#include "ui/widget/resource/resource_widget.h"

namespace cutloom {
namespace {

constexpr QRgb kBlue = 0xff009fff;
constexpr QRgb kColumnGround = 0xfff5f5f5;
constexpr int kBar = 4;
constexpr int kIcon = 14;

// A path absent from the bundle gives a null image, which paintEvent skips while still leaving
// room for the icon.
QImage tabPicture(const QString& path) {
    return AssetBundle::contains(path) ? AssetBundle::image(path) : QImage();
}

}  // namespace

ResourceTab::ResourceTab(ResourcePageIndex page, const QString& text, QWidget* parent)
    : HoverButton(parent),
      page_(page),
      currentIcon_(tabPicture(ResourceWidget::tabIcon(page, true))),
      otherIcon_(tabPicture(ResourceWidget::tabIcon(page, false))) {
    setText(text);
    setFixedSize(ResourceWidget::kTabSize);
    setCursor(Qt::PointingHandCursor);
}

void ResourceTab::setCurrent(bool current) {
    if (current_ == current) return;
    current_ = current;
    update();
}

void ResourceTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), current_ ? QColor(Qt::white) : QColor::fromRgba(kColumnGround));
    if (current_) painter.fillRect(QRect(0, 0, kBar, height()), QColor::fromRgba(kBlue));
    QFont label(font());
    label.setPixelSize(13);
    const QFontMetrics metrics(label);
    const int gap = 6;
    const int textWidth = metrics.horizontalAdvance(text());
    // Centres icon, gap and text as one group: a 40 px text in 112 px starts at (112 - 14 - 6 -
    // 40) / 2 = 26. A 100 px text would give -4, so the floor of 8 keeps the icon clear of the
    // bar.
    const int left = std::max(kBar + 4, (width() - kIcon - gap - textWidth) / 2);
    const QImage& picture = current_ ? currentIcon_ : otherIcon_;
    if (!picture.isNull()) painter.drawImage(QRect(left, (height() - kIcon) / 2, kIcon, kIcon), picture);
    painter.setFont(label);
    painter.setPen(current_ ? QColor::fromRgba(kBlue) : QColor(Qt::black));
    painter.drawText(QRect(left + kIcon + gap, 0, width() - left - kIcon - gap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace cutloom
