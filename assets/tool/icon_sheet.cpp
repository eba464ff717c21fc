/*
 * Lays out all icons of the manifest on one contact sheet. The pictures are read back from the
 * output folder, so the icons must have been rendered first. One pass loads and scales them, a
 * second places the cells in rows, and only then is the sheet's height known and the drawing done,
 * with cells and places matched by index.
 */
#include "icon_sheet.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <stdexcept>

#include "icon_renderer.h"

namespace {

constexpr int kPad = 6;
constexpr int kLabel = 14;
constexpr int kSheetWidth = 1400;

struct Cell {
    QString name;
    QImage image;
    QSize ui;
};

// Holds two boxes that share one pad, plus the label below. A 60 x 24 icon needs 2 * 60 + 18 = 138
// by 24 + 12 + 14 = 50; narrow icons get 110 to leave room for the name.
QSize cellSize(const Cell& cell) {
    return {std::max(2 * cell.ui.width() + 3 * kPad, 110), cell.ui.height() + 2 * kPad + kLabel};
}

}  // namespace

QImage IconSheet::make(const QString& iconDir, const QString& outputDir) {
    QList<Cell> cells;
    for (const IconRenderer::Entry& entry : IconRenderer(iconDir).manifest()) {
        const QString path = outputDir + QStringLiteral("/assets/images/") + entry.output;
        QImage image(path);
        if (image.isNull()) throw std::runtime_error(("cannot read " + path).toStdString());
        // As the UI shows them: the double-size picture drawn into its UI box.
        cells.append({entry.output, image.scaled(entry.uiSize, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                      entry.uiSize});
    }
    // Rows of cells, left to right.
    QList<QRect> places;
    int x = kPad;
    int y = kPad;
    int rowHeight = 0;
    for (const Cell& cell : cells) {
        const QSize size = cellSize(cell);
        // Starts a new row below the tallest cell of the finished one.
        if (x + size.width() > kSheetWidth - kPad) {
            x = kPad;
            y += rowHeight + kPad;
            rowHeight = 0;
        }
        places.append(QRect(QPoint(x, y), size));
        x += size.width() + kPad;
        rowHeight = std::max(rowHeight, size.height());
    }
    // y is still the top of the last row, whose height has not been added yet.
    QImage sheet(kSheetWidth, y + rowHeight + kPad, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        const QRect place = places[i];
        const QRect light(place.left(), place.top(), cell.ui.width() + 2 * kPad, cell.ui.height() + 2 * kPad);
        // Covers the right pad of the light box: for a 24 wide icon the boxes are 36 wide and the
        // dark one starts 30 further right.
        const QRect dark = light.translated(light.width() - kPad, 0);
        painter.fillRect(light, Qt::white);
        painter.fillRect(dark, QColor(0x40, 0x40, 0x40));
        painter.drawImage(light.topLeft() + QPoint(kPad, kPad), cell.image);
        painter.drawImage(dark.topLeft() + QPoint(kPad, kPad), cell.image);
        painter.setPen(Qt::black);
        const QString label =
            metrics.elidedText(QFileInfo(cell.name).completeBaseName(), Qt::ElideMiddle, place.width());
        painter.drawText(QRect(place.left(), light.bottom() + 1, place.width(), kLabel), Qt::AlignLeft,
                         label);
    }
    painter.end();
    return sheet;
}
