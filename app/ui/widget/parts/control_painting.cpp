/*
 * Pictures are loaded, recoloured and drawn here as QImage values. A failed load becomes a null
 * image, which tinting and drawing both let through, so callers need no check in between. The
 * helpers that draw with a caller's painter restore its state afterwards. Fonts and signs are read
 * from the application's current font and style on each call, so a later change of either shows
 * only in newly fetched ones.
 */
#include "control_painting.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QtDebug>

#include "assets/asset_bundle.h"
#include "control_colors.h"

namespace cutloom {

QImage loadControlPicture(const QString& path) {
    try {
        return AssetBundle::image(path);
    } catch (const AssetMissingError& error) {
        qWarning("control picture missing: %s", error.what());
        return {};
    }
}

QImage tintPicture(const QImage& picture, const QColor& color) {
    if (picture.isNull()) return {};
    // The fill goes into a copy, so the caller's picture stays as it was and can be tinted again
    // in another colour.
    QImage tinted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    // SourceIn scales the fill by the alpha already there: with an opaque colour, a pixel of alpha
    // 128 takes the colour at alpha 128, and a transparent one stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    return tinted;
}

void drawPicture(QPainter& painter, const QRectF& target, const QImage& picture) {
    if (picture.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    painter.restore();
}

void paintFocusFrame(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(control_colors::kBlue), 1, Qt::DotLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

QFont controlFont(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QImage dialogCloseSign() {
    // QIcon may answer a smaller pixmap than the size asked for, so callers must not count on 40
    // px.
    return QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(40, 40).toImage();
}

QImage warningSign(const QColor& color) {
    // The style's sign is drawn in yellow and black; its light parts take the colour, dark parts stay dark.
    QImage sign = QApplication::style()
                      ->standardIcon(QStyle::SP_MessageBoxWarning)
                      .pixmap(60, 60)
                      .toImage()
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < sign.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(sign.scanLine(y));
        for (int x = 0; x < sign.width(); ++x) {
            const QRgb p = line[x];
            // The grey value sets how much of the colour a pixel takes. Pure yellow (255, 255, 0)
            // has grey 215 and takes about 84 percent of it, while black has 0 and stays black.
            const double light = qGray(p) / 255.0;
            line[x] = qRgba(qRound(color.red() * light), qRound(color.green() * light),
                            qRound(color.blue() * light), qAlpha(p));
        }
    }
    return sign;
}

}  // namespace cutloom
