/*
 * Paints the box and places it anew on each show, so a parent window that has moved or been
 * resized in between is followed.
 */
#include "framed_dialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace cutloom {

FramedDialog::FramedDialog(QSize size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    setFixedSize(size);
}

void FramedDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    // A 1 px outline reaches one pixel past the rectangle's size: a box 320 wide needs 319 here to
    // keep its right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FramedDialog::showEvent(QShowEvent* event) {
    QRect area;
    if (parentWidget()) {
        area = parentWidget()->window()->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // Without a parent or a screen the area stays invalid and the position is left alone.
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

}  // namespace cutloom
