#pragma once

#include <vector>

#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QSizeF>

#include "ui/widget/track/logic/slice_paint_data.h"

class QPainter;

namespace cutloom {

class SlicePainterSet;

// The slice layers of the canvas (unselected, then selected slices) as last painted, so that a repaint draws
// only what changed. A build that changes no slice's picture (a cursor step during playback, an overlay
// change) and an exposure copy the layers; a scroll shifts them and paints the slices in the uncovered strip;
// a build that changes some slices (a trim or move, a hover) paints the slices over their old and new boxes.
// A slice painter's news paints the slices over that slice's box. Everything is painted afresh after a zoom,
// a change of the paint order and a change of the canvas's size or pixel ratio. GUI thread only.
class SliceLayerCache {
  public:
    // A build made these records at this zoom; they replace the previous ones.
    void rebuilt(const std::vector<SlicePaintData>& records, double pixelsPerSecond);
    // Everything is painted again at the next paint.
    void invalidate() { valid_ = false; }
    // A slice painter shows something new: the slices over its box (as last built) are painted again. The
    // news of many slices at once (the waveform switch) paint everything.
    void repaintSlice(const CanvasRect& box);
    // Whether the next paint copies the layers as they are.
    bool valid() const { return valid_ && damage_.isEmpty() && shift_.isNull(); }
    // Whether the next paint paints only part of the layers.
    bool partial() const { return valid_ && !valid(); }

    // The slices at the painter's origin, from the cache, brought up to date by the set's painters first.
    void paint(QPainter& painter, QSizeF size, const SlicePainterSet& painters);

    // Whether two records draw the same picture; `placed` false ignores where (the rectangle's position).
    enum class Compare { placed, anywhere };
    static bool samePicture(const SlicePaintData& a, const SlicePaintData& b,
                            Compare compare = Compare::placed);

  private:
    void damage(const CanvasRect& rect);
    void repaintAll(QSize pixels, qreal ratio, const QFont& font, const SlicePainterSet& painters);
    void repaintDamage(const QFont& font, const SlicePainterSet& painters);

    std::vector<SlicePaintData> records_;
    double pixelsPerSecond_ = 0;
    QImage image_;
    QImage spare_;  // the target of a shift
    bool valid_ = false;
    QPointF shift_;   // how far the painted slices moved since the image was painted
    QRegion damage_;  // logical pixels to paint again after the shift
};

}  // namespace cutloom
