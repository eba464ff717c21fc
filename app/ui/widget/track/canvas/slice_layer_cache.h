#pragma once

#include <vector>

#include <QImage>
#include <QSizeF>

#include "ui/widget/track/logic/slice_paint_data.h"

class QPainter;

namespace cutloom {

class SlicePainterSet;

// The slice layers of the canvas (unselected, then selected slices) as last painted, so that a repaint whose
// slices look the same (a cursor step during playback, an overlay change, an exposure) only copies them. It
// is drawn again when a build changed what some slice shows (its record or the zoom), when a slice painter
// has news, and when the canvas's size or pixel ratio changed. GUI thread only.
class SliceLayerCache {
  public:
    // A build made these records at this zoom; they replace the previous ones.
    void rebuilt(const std::vector<SlicePaintData>& records, double pixelsPerSecond);
    // A slice painter shows something new.
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }

    // The slices at the painter's origin, from the cache or painted afresh by the set into it.
    void paint(QPainter& painter, QSizeF size, const SlicePainterSet& painters);

    // Whether two records draw the same picture.
    static bool samePicture(const SlicePaintData& a, const SlicePaintData& b);

  private:
    std::vector<SlicePaintData> records_;
    double pixelsPerSecond_ = 0;
    QImage image_;
    bool valid_ = false;
};

}  // namespace cutloom
