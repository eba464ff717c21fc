#include "styled_radio_button_base.h"

#include <QPainter>

#include <algorithm>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kPicture = 14;
constexpr int kGap = 8;

}  // namespace

StyledRadioButtonBase::StyledRadioButtonBase(const QString& label, QWidget* parent)
    : HoverButton(parent),
      check_(loadControlPicture(QStringLiteral("assets/images/radio_check.png"))),
      checkDisabled_(loadControlPicture(QStringLiteral("assets/images/radio_check_disabled.png"))),
      hover_(loadControlPicture(QStringLiteral("assets/images/radio_hover.png"))),
      normal_(loadControlPicture(QStringLiteral("assets/images/radio_default.png"))) {
    setText(label);
    setFont(controlFont(12));
}

void StyledRadioButtonBase::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    update();
}

QSize StyledRadioButtonBase::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {kPicture + kGap + metrics.horizontalAdvance(text()) + 2, std::max(kPicture, metrics.height())};
}

QSize StyledRadioButtonBase::minimumSizeHint() const {
    return sizeHint();
}

void StyledRadioButtonBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& picture =
        chosen_ ? (isEnabled() ? check_ : checkDisabled_) : (isHovered() ? hover_ : normal_);
    drawPicture(painter, QRectF(0, (height() - kPicture) / 2.0, kPicture, kPicture), picture);
    painter.setPen(QColor::fromRgba(isEnabled() ? control_colors::kInk : control_colors::kLightGrey));
    const QRect label(kPicture + kGap, 0, std::max(0, width() - kPicture - kGap), height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) paintFocusFrame(painter, rect());
}

}  // namespace cutloom
