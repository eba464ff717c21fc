/*
 * Draws one fixed-size arrow whose picture is picked from the direction once, at construction;
 * presses go out through the signals inherited from QAbstractButton.
 */
#include "spin_box_arrow.h"

#include <QPainter>

#include "control_painting.h"

namespace cutloom {
namespace {

constexpr int kSize = 12;

}  // namespace

SpinBoxArrow::SpinBoxArrow(Direction direction, QWidget* parent)
    : QAbstractButton(parent),
      direction_(direction),
      picture_(loadControlPicture(direction == Direction::Up
                                      ? QStringLiteral("assets/images/spinbox_up.png")
                                      : QStringLiteral("assets/images/spinbox_down.png"))) {
    setFixedSize(kSize, kSize);
    setFocusPolicy(Qt::NoFocus);
}

QSize SpinBoxArrow::sizeHint() const {
    return {kSize, kSize};
}

void SpinBoxArrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The same picture is drawn whether the arrow is idle, hovered or pressed.
    drawPicture(painter, rect(), picture_);
}

}  // namespace cutloom
