#include "ui/widget/track/painter/elided_line.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

namespace cutloom {

namespace {

QFont textFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

// What drawText does to a single line's text before laying it out.
QString singleLine(QString text) {
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n') c = u' ';
    return text;
}

}  // namespace

ElidedLine::ElidedLine() = default;
ElidedLine::~ElidedLine() = default;

void ElidedLine::prepare(QPainter& painter, const QString& text, int pixelSize, double width) {
    const QPaintDevice* device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    // The application's font is the base of the line's (its family); comparing it first compares one pointer.
    const QFont base;
    if (layout_ && text == text_ && pixelSize == pixelSize_ && width == width_ && dpiX == dpiX_ &&
        dpiY == dpiY_ && painter.layoutDirection() == direction_ && base == base_)
        return;
    base_ = base;
    text_ = text;
    pixelSize_ = pixelSize;
    width_ = width;
    dpiX_ = dpiX;
    dpiY_ = dpiY;
    direction_ = painter.layoutDirection();

    const QFont font = textFont(pixelSize);
    QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    // Where not even the ellipsis fits, it is drawn anyway and cut by the slice's box, as a text line would
    // be.
    if (shown.isEmpty()) shown = QStringLiteral("\u2026");
    shown = singleLine(std::move(shown));

    // Laid out as drawText lays out one unwrapped line: left aligned in the painter's direction, tabs every
    // eight x-widths, the line at the top of its box.
    layout_ = std::make_unique<QTextLayout>(shown, font, device);
    QTextOption option;
    option.setTextDirection(direction_);
    option.setAlignment(Qt::AlignLeft);
    if (shown.contains(u'\t'))
        option.setTabStopDistance(qRound(QFontMetricsF(layout_->font()).horizontalAdvance(u'x') * 8));
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout_->endLayout();
    lineHeight_ = line.ascent() + line.descent();
}

void ElidedLine::draw(QPainter& painter, const QString& text, int pixelSize, double left, double width,
                      double height) {
    if (width <= 0 || text.isEmpty()) return;
    prepare(painter, text, pixelSize, width);
    // Only the pen changes: put back by hand, cheaper than a save of the whole state; a painter whose pen
    // already is the white one (a layer of slices) keeps it.
    static const QPen white{QColor(Qt::white)};
    const QPen pen = painter.pen();
    const bool change = pen != white;
    if (change) painter.setPen(white);
    layout_->lineAt(0).draw(&painter, QPointF(left, (height - lineHeight_) / 2));
    if (change) painter.setPen(pen);
}

}  // namespace cutloom
