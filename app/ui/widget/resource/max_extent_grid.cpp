/*
 * Computes a grid whose cells share the width evenly and stay within a maximum width: fit fixes
 * the columns and the cell size, which cell, indexAt and height then read.
 */
#include "ui/widget/resource/max_extent_grid.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

MaxExtentGrid MaxExtentGrid::fit(double width, const Options& options) {
    MaxExtentGrid grid;
    grid.options = options;
    const double room = std::max(0.0, width - options.left - options.right);
    // Rounding up keeps cells within the maximum: room 300, maximum 100 and spacing 10 give
    // ceil(310 / 110) = 3 columns of (300 - 20) / 3 = 93.3.
    grid.columns = std::max(
        1, static_cast<int>(std::ceil((room + options.spacing) / (options.maxCellWidth + options.spacing))));
    grid.cellWidth = std::max(0.0, (room - (grid.columns - 1) * options.spacing) / grid.columns);
    grid.cellHeight = grid.cellWidth * options.aspect;
    return grid;
}

QRectF MaxExtentGrid::cell(int index) const {
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(options.left + column * (cellWidth + options.spacing),
                  options.top + row * (cellHeight + options.spacing), cellWidth, cellHeight);
}

int MaxExtentGrid::indexAt(QPointF point, int count) const {
    if (cellWidth <= 0 || cellHeight <= 0) return -1;
    const int column =
        static_cast<int>(std::floor((point.x() - options.left) / (cellWidth + options.spacing)));
    const int row = static_cast<int>(std::floor((point.y() - options.top) / (cellHeight + options.spacing)));
    if (column < 0 || column >= columns || row < 0) return -1;
    const int index = row * columns + column;
    // A point in the gap after a cell yields that cell's index, so its rectangle is tested too.
    if (index >= count || !cell(index).contains(point)) return -1;
    return index;
}

double MaxExtentGrid::height(int count) const {
    const int rows = (count + columns - 1) / columns;
    const double body = rows > 0 ? rows * cellHeight + (rows - 1) * options.spacing : 0;
    return options.top + body + options.bottom;
}

}  // namespace cutloom
