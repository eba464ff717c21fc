#pragma once

#include <QRectF>

namespace cutloom {

// A vertically scrolling grid whose cells are at most a given width: as few columns as keep every cell
// within it, the cells sharing the row's width equally, with a fixed aspect and spacing (the sticker and
// transition pages).
struct MaxExtentGrid {
    struct Options {
        double maxCellWidth = 50;
        double aspect = 1;  // height / width
        double spacing = 10;
        double left = 0;
        double right = 0;
        double top = 0;
        double bottom = 0;
    };

    // The grid for a width, the margins included.
    static MaxExtentGrid fit(double width, const Options& options);

    int columns = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    Options options;

    QRectF cell(int index) const;
    // The index of the cell at a point, or -1 between cells and beyond count.
    int indexAt(QPointF point, int count) const;
    // The height that count cells take, the margins included.
    double height(int count) const;
};

}  // namespace cutloom
