#include "ui/widget/track/canvas/slice_layer_cache.h"

#include <algorithm>
#include <cmath>

#include <QPaintDevice>
#include <QPainter>

#include "ui/widget/track/slice_painter_set.h"

namespace cutloom {

namespace {

bool sameMarks(const std::vector<TransitionRect>& a, const std::vector<TransitionRect>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TransitionRect& x, const TransitionRect& y) {
                          return x.rect == y.rect && x.alignment == y.alignment && x.isSingle == y.isSingle;
                      });
}

}  // namespace

bool SliceLayerCache::samePicture(const SlicePaintData& a, const SlicePaintData& b) {
    return a.slice == b.slice && a.rect == b.rect && a.color == b.color && a.path == b.path &&
           a.mediaInfo == b.mediaInfo && a.thumbWidth == b.thumbWidth && a.thumbHeight == b.thumbHeight &&
           a.offset == b.offset && a.duration == b.duration && a.paintType == b.paintType &&
           a.isValid == b.isValid && a.name == b.name && sameMarks(a.transitionRects, b.transitionRects);
}

void SliceLayerCache::rebuilt(const std::vector<SlicePaintData>& records, double pixelsPerSecond) {
    const bool same =
        pixelsPerSecond == pixelsPerSecond_ &&
        std::equal(records.begin(), records.end(), records_.begin(), records_.end(), samePicture);
    if (!same) valid_ = false;
    records_ = records;
    pixelsPerSecond_ = pixelsPerSecond;
}

void SliceLayerCache::paint(QPainter& painter, QSizeF size, const SlicePainterSet& painters) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio)));
    if (pixels.isEmpty()) return;
    if (!valid_ || image_.size() != pixels || image_.devicePixelRatio() != ratio) {
        if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        QPainter layer(&image_);
        layer.setFont(painter.font());
        painters.paint(layer);
        valid_ = true;
    }
    painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace cutloom
