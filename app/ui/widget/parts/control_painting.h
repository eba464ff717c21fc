#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

class QPainter;
class QRect;
class QRectF;

namespace cutloom {

// Drawing helpers the shared controls have in common. GUI thread only.

// A picture of the asset bundle, drawn at twice its UI size. A picture the bundle lacks is a build fault:
// it is logged with its path and answers a null image, which the controls draw as nothing, so a missing
// icon never takes a screen down.
QImage loadControlPicture(const QString& path);

// The picture with every visible pixel in the colour, its alpha kept.
QImage tintPicture(const QImage& picture, const QColor& color);

// Draws the whole picture into the target with smooth filtering; a null picture draws nothing.
void drawPicture(QPainter& painter, const QRectF& target, const QImage& picture);

// The dotted frame that shows which control has the keyboard focus.
void paintFocusFrame(QPainter& painter, const QRect& rect);

// The application font at a pixel size.
QFont controlFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The close sign of dialog title bars and the warning sign of message boxes. The bundle has no pictures of
// its own for them, so these come from the widget style (the warning sign recoloured).
QImage dialogCloseSign();
QImage warningSign(const QColor& color);

}  // namespace cutloom
