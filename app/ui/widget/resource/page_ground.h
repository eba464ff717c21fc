#pragma once

#include <QPalette>
#include <QWidget>

namespace cutloom {

// The resource pages stand on white, their scrolling areas included.
inline void useWhiteGround(QWidget* page) {
    QPalette ground = page->palette();
    ground.setColor(QPalette::Window, Qt::white);
    ground.setColor(QPalette::Base, Qt::white);
    page->setPalette(ground);
    page->setAutoFillBackground(true);
}

}  // namespace cutloom
