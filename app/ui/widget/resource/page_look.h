#pragma once

#include <QPalette>
#include <QString>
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

// A tooltip showing a file's name as it is: tooltips take text that looks like markup as rich text, so the
// name goes escaped inside markup of our own.
inline QString plainTooltip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace cutloom
