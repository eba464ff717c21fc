/*
 * Clicks and keys on the closed box lead to open(), which hands the list's place, size and look to
 * the ListChooser base. The subclass supplies the value through valueText(), asked on each paint,
 * and valueIndex(), asked on each opening, so a changed value needs only an update() to show.
 * Disabling the box closes an open list.
 */
#include "coustom_drop_down_menu_base.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "control_colors.h"
#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kListGap = 1;
constexpr int kPadding = 8;
constexpr int kArrowGap = 2;
constexpr QSize kArrow(12, 8);

}  // namespace

CoustomDropDownMenuBase::CoustomDropDownMenuBase(Geometry geometry, QColor borderColor, QWidget* parent)
    : ListChooser(parent),
      geometry_(geometry),
      borderColor_(borderColor),
      arrow_(loadControlPicture(QStringLiteral("assets/images/spinbox_down.png"))) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(geometry_.size);
}

void CoustomDropDownMenuBase::setBorderColor(QColor color) {
    borderColor_ = color;
    update();
}

QSize CoustomDropDownMenuBase::sizeHint() const {
    return geometry_.size;
}

void CoustomDropDownMenuBase::open() {
    // Owners can call open() directly, so the check cannot be left to Qt withholding input from
    // disabled widgets.
    if (!isEnabled()) return;
    const bool scrolling = geometry_.menuHeight.has_value();
    const DropDownList::Look look{QColor::fromRgba(scrolling ? control_colors::kMenu : 0xffffffff),
                                  QColor::fromRgba(control_colors::kHairline)};
    openList(kListGap, geometry_.menuWidth.value_or(width()), geometry_.menuHeight, look);
    // A scrolling list opens at the current value (the first row needs no scrolling).
    const int index = valueIndex();
    // An index of -1, for a value not among the items, leaves the list at its top. With 24 px
    // rows, item 10 asks for offset 240; near the end the list's maximum is smaller and wins. The
    // list is checked for null before it is used.
    if (scrolling && index > 0 && list())
        list()->scrollTo(std::min(index * itemHeight(), list()->maxScrollOffset()));
}

void CoustomDropDownMenuBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(isEnabled() ? borderColor_ : QColor::fromRgba(control_colors::kDisabledBorder));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // In a box of 94 x 28 the arrow starts at x = 94 - 8 - 12 = 74 and y = (28 - 8) / 2 = 10, and
    // the text gets 74 - 2 - 8 = 64 px from x = 8.
    const QRect arrow(width() - kPadding - kArrow.width(), (height() - kArrow.height()) / 2, kArrow.width(),
                      kArrow.height());
    // The lower bound keeps the text's width from going negative in a very narrow box.
    const QRect text(kPadding, 0, std::max(0, arrow.left() - kArrowGap - kPadding), height());
    painter.setFont(controlFont(12));
    painter.setPen(QColor::fromRgba(isEnabled() ? control_colors::kInk : control_colors::kLightGrey));
    painter.setClipRect(text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, valueText());
    // The arrow lies outside the text's clip and would not appear with it still set.
    painter.setClipping(false);
    if (!arrow_.isNull()) {
        // The square picture at its own scale, its middle band filling the 12 x 8 place.
        const int band = arrow_.height() * kArrow.height() / kArrow.width();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 24 x 24 picture gives a band of 24 * 8 / 12 = 16 rows, taken from row 4 on, so the
        // arrow is not squashed.
        painter.drawImage(arrow, arrow_, QRect(0, (arrow_.height() - band) / 2, arrow_.width(), band));
    }
    // The frame sits one pixel further in, which leaves the border visible around it.
    if (hasFocus()) paintFocusFrame(painter, rect().adjusted(1, 1, -1, -1));
}

void CoustomDropDownMenuBase::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the flag, so it also cancels a left click in progress.
    pressed_ = event->button() == Qt::LeftButton;
}

void CoustomDropDownMenuBase::mouseReleaseEvent(QMouseEvent* event) {
    // Only a click that began here opens (see CustomComboBoxBase).
    const bool click = std::exchange(pressed_, false) && event->button() == Qt::LeftButton;
    // Qt sends the release to the pressed widget even when the pointer has left it, so dragging
    // off the box before letting go opens nothing.
    if (click && rect().contains(event->position().toPoint())) open();
}

void CoustomDropDownMenuBase::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Down without Alt is not taken here and goes on to the base class.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
        (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        open();
        return;
    }
    ListChooser::keyPressEvent(event);
}

void CoustomDropDownMenuBase::changeEvent(QEvent* event) {
    // Qt sends this event after the state has changed, and also when a parent widget is disabled,
    // so isEnabled() already tells the new state.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) closeList();
    ListChooser::changeEvent(event);
}

}  // namespace cutloom
