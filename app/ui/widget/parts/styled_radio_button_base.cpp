/*
 * Paints a radio button and works out its size. It knows no value: a subclass compares values and
 * reports the result through setChosen(). The size hints, heightForWidth() and paintEvent() all
 * reserve the same picture and gap widths, so the measured and painted label widths agree.
 */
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

void StyledRadioButtonBase::setWordWrap(bool wrap) {
    wordWrap_ = wrap;
    QSizePolicy policy = sizePolicy();
    if (wrap) {
        // Preferred lets a layout go narrower than the one-line size hint, down to
        // minimumSizeHint().
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        policy.setVerticalPolicy(QSizePolicy::Preferred);
    }
    // Keeps the policy's flag in step with hasHeightForWidth(), which answers from wordWrap_.
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QSize StyledRadioButtonBase::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {kPicture + kGap + metrics.horizontalAdvance(text()) + 2, std::max(kPicture, metrics.height())};
}

QSize StyledRadioButtonBase::minimumSizeHint() const {
    // Without wrapping the whole line is the minimum, so a layout that keeps to it does not cut
    // the label.
    if (!wordWrap_) return sizeHint();
    // As narrow as the widest word.
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return {kPicture + kGap + widest + 2, std::max(kPicture, metrics.height())};
}

QRect StyledRadioButtonBase::labelRect(int width) const {
    return {kPicture + kGap, 0, std::max(0, width - kPicture - kGap), height()};
}

int StyledRadioButtonBase::heightForWidth(int width) const {
    if (!wordWrap_) return sizeHint().height();
    // The room is at least 1 px wide even when the picture and gap use up the width, and tall
    // enough for the text to take as many lines as it needs. A width of 122 leaves 100 for the
    // label.
    const QRect room(0, 0, std::max(1, width - kPicture - kGap), 1 << 20);
    const int lines = fontMetrics().boundingRect(room, Qt::TextWordWrap, text()).height();
    return std::max(kPicture, lines);
}

void StyledRadioButtonBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& picture =
        chosen_ ? (isEnabled() ? check_ : checkDisabled_) : (isHovered() ? hover_ : normal_);
    const QRect label = labelRect(width());
    // Measured at the current width, since the number of lines depends on it. In a height of 40,
    // two lines of 16 px each start at 4, and the picture sits 1 px lower, at 5, centred on the
    // first line.
    const int lines = wordWrap_ ? fontMetrics().boundingRect(label, Qt::TextWordWrap, text()).height() : 0;
    // Beside the first line of a label of several lines, else in the middle.
    const double top = lines > fontMetrics().height()
                           ? (height() - lines) / 2.0 + (fontMetrics().height() - kPicture) / 2.0
                           : (height() - kPicture) / 2.0;
    drawPicture(painter, QRectF(0, top, kPicture, kPicture), picture);
    painter.setPen(QColor::fromRgba(isEnabled() ? control_colors::kInk : control_colors::kLightGrey));
    painter.drawText(label,
                     Qt::AlignLeft | Qt::AlignVCenter | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine),
                     text());
    if (hasFocus()) paintFocusFrame(painter, rect());
}

}  // namespace cutloom
