#pragma once

#include <memory>
#include <vector>

#include <QObject>

#include "ui/widget/track/logic/slice_paint_data.h"
#include "ui/widget/track/painter/slice_painter_services.h"

class QPainter;

namespace cutloom {

class EditSlicePainter;

// The slice painters of one timeline canvas, matched to their slices across the canvas's builds: a slice
// keeps its painter (and with it its managers and loaded thumbnail) as long as it is shown; a slice that is
// no longer shown has its painter disposed. Feed it every record of a build (unselected then selected, the
// order they are painted in). GUI thread only.
class SlicePainterSet : public QObject {
    Q_OBJECT

  public:
    // parent: a QObject under the canvas's localization scope (the painters read their texts through it).
    SlicePainterSet(SlicePainterServices services, QObject* parent);
    ~SlicePainterSet() override;

    // One build of the canvas. Records without a slice get a painter of their own each build.
    void rebuild(std::vector<SlicePaintData> records, double pixelsPerSecond);
    // The painters of the last build, in its order.
    const std::vector<EditSlicePainter*>& painters() const { return order_; }
    // Paints every slice at its rectangle, in order, in canvas coordinates.
    void paint(QPainter& painter) const;

  signals:
    // A slice shows something new (a thumbnail, waveform values, the waveform switch): its box at the last
    // build, in canvas coordinates, needs painting again.
    void repaintNeeded(CanvasRect box);

  private:
    SlicePainterServices services_;
    std::vector<std::unique_ptr<EditSlicePainter>> owned_;
    std::vector<EditSlicePainter*> order_;
};

}  // namespace cutloom
