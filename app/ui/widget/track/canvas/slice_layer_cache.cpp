/*
 * Keeps all slices painted in one image, so that a scroll or a small change repaints only what
 * differs. New records are compared with the previous ones to find how far the picture moved and
 * which areas no longer match; these gather as a pending shift and a damage region until the next
 * paint. Painting then moves the image, repaints the damage and draws the result, or repaints
 * everything if the image is no longer valid. The painters passed to it must already match the
 * latest records, since damaged areas are redrawn from them.
 */
#include "ui/widget/track/canvas/slice_layer_cache.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include <QPaintDevice>
#include <QPainter>

#include "ui/widget/track/painter/edit_slice_painter.h"
#include "ui/widget/track/painter/slice_painter_set.h"

namespace cutloom {

namespace {

// Antialiased edges and strokes may reach a little past a slice's box.
constexpr int kDamageMargin = 2;
constexpr double kSamePlace = 1e-6;
constexpr int kMostDamageRects = 32;

bool sameMarks(const std::vector<TransitionRect>& a, const std::vector<TransitionRect>& b) {
    // The marks must agree in number and order too; lists of different length compare as unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TransitionRect& x, const TransitionRect& y) {
                          return x.rect == y.rect && x.alignment == y.alignment && x.isSingle == y.isSingle;
                      });
}

bool near(double a, double b) {
    // Absorbs rounding left by pixel arithmetic: 2.9999999 counts as 3, while 2.99 does not.
    return std::abs(a - b) < kSamePlace;
}

bool isWhole(double value) {
    return near(value, std::round(value));
}

}  // namespace

// Compares the slice by identity and the rest by recorded values. A change inside the slice that
// alters none of these fields goes unnoticed here and has to be reported through repaintSlice.
bool SliceLayerCache::samePicture(const SlicePaintData& a, const SlicePaintData& b, Compare compare) {
    const bool sameSize = near(a.rect.width(), b.rect.width()) && near(a.rect.height(), b.rect.height());
    const bool samePlace = compare == Compare::anywhere || a.rect == b.rect;
    return a.slice == b.slice && sameSize && samePlace && a.color == b.color && a.path == b.path &&
           a.mediaInfo == b.mediaInfo && a.thumbWidth == b.thumbWidth && a.thumbHeight == b.thumbHeight &&
           a.offset == b.offset && a.duration == b.duration && a.paintType == b.paintType &&
           a.isValid == b.isValid && a.name == b.name && sameMarks(a.transitionRects, b.transitionRects);
}

void SliceLayerCache::damage(const CanvasRect& rect) {
    // Rounds outwards before adding the margin: left 10.4 and right 50.2 become 8 and 53. Both
    // corners belong to the QRect, so columns 8 to 53 are covered.
    damage_ += QRect(QPoint(static_cast<int>(std::floor(rect.left)) - kDamageMargin,
                            static_cast<int>(std::floor(rect.top)) - kDamageMargin),
                     QPoint(static_cast<int>(std::ceil(rect.right)) + kDamageMargin,
                            static_cast<int>(std::ceil(rect.bottom)) + kDamageMargin));
}

void SliceLayerCache::repaintSlice(const CanvasRect& box) {
    // An invalid layer is repainted whole at the next paint, so there is no need to note the box.
    if (!valid_) return;
    damage(box);
    // A clip of many rectangles costs more than painting every slice.
    if (damage_.rectCount() > kMostDamageRects) {
        valid_ = false;
        damage_ = QRegion();
    }
}

void SliceLayerCache::rebuilt(const std::vector<SlicePaintData>& records, double pixelsPerSecond) {
    // The new records are stored before any early return, so the next rebuild compares with the
    // latest state even when this one gives up on the image.
    std::vector<SlicePaintData> previous = std::move(records_);
    records_ = records;
    const bool zoomed = pixelsPerSecond != pixelsPerSecond_;
    pixelsPerSecond_ = pixelsPerSecond;
    if (!valid_) return;
    if (zoomed) {
        valid_ = false;
        return;
    }

    std::unordered_map<const EditSlice*, std::size_t> before;
    for (std::size_t i = 0; i < previous.size(); ++i)
        if (!previous[i].slice || !before.emplace(previous[i].slice.get(), i).second) {
            valid_ = false;  // records without a slice, or a slice twice: no matching
            return;
        }

    // The slices shown before and now must keep their paint order, else overlaps stack differently. The
    // slices whose picture is the same, wherever it stands, vote for how far the layer moved.
    std::vector<bool> matched(previous.size(), false);
    std::map<std::pair<long long, long long>, int> votes;  // whole-pixel moves
    std::size_t last = 0;
    bool first = true;
    for (const SlicePaintData& now : records_) {
        const auto found = now.slice ? before.find(now.slice.get()) : before.end();
        if (found == before.end()) continue;
        const std::size_t index = found->second;
        // If A, B, C become A, C, B, then B's old index 1 follows C's 2 and the image is dropped.
        // Added or removed slices alone do not break the order.
        if (!first && index < last) {
            valid_ = false;
            return;
        }
        first = false;
        last = index;
        matched[index] = true;
        const SlicePaintData& then = previous[index];
        const double dx = now.rect.left - then.rect.left;
        const double dy = now.rect.top - then.rect.top;
        // Only whole-pixel moves vote. A slice that moved by 10.5 px casts no vote and is
        // repainted as damage below.
        if (isWhole(dx) && isWhole(dy) && samePicture(now, then, Compare::anywhere))
            ++votes[{std::llround(dx), std::llround(dy)}];
    }
    QPointF shift;
    // The commonest move wins. When ten slices moved by -48 and a dragged one by +5, the layer
    // shifts by -48 and only the dragged slice is repainted. Without votes the shift stays zero.
    const auto winner = std::max_element(votes.begin(), votes.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (winner != votes.end())
        shift = QPointF(static_cast<double>(winner->first.first), static_cast<double>(winner->first.second));
    if (!shift.isNull()) {
        // Shifts add up until the next paint, so two rebuilds of -48 move the image by -96 at
        // once. Damage noted earlier has to travel along, as it is applied after the move.
        shift_ += shift;
        damage_.translate(shift.toPoint());
    }

    const auto moved = [&shift](CanvasRect rect) {
        return CanvasRect{rect.left + shift.x(), rect.top + shift.y(), rect.right + shift.x(),
                          rect.bottom + shift.y()};
    };
    for (const SlicePaintData& now : records_) {
        const auto found = now.slice ? before.find(now.slice.get()) : before.end();
        if (found == before.end()) {
            damage(now.rect);
            continue;
        }
        const SlicePaintData& then = previous[found->second];
        const CanvasRect was = moved(then.rect);
        const bool unchanged = samePicture(now, then, Compare::anywhere) && near(now.rect.left, was.left) &&
                               near(now.rect.top, was.top);
        if (!unchanged) {
            // Both places are damaged: the old one, where the shifted image still shows the slice,
            // and the new one, where it must appear.
            damage(was);
            damage(now.rect);
        }
    }
    // Slices that are gone leave their picture behind in the image, so the place it was shifted to
    // is cleared as well.
    for (std::size_t i = 0; i < previous.size(); ++i)
        if (!matched[i]) damage(moved(previous[i].rect));
}

void SliceLayerCache::paint(QPainter& painter, QSizeF size, const SlicePainterSet& painters) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio)));
    if (pixels.isEmpty()) return;
    // A changed pixel ratio also forces a full repaint, even if the pixel size happens to be
    // equal.
    if (!valid_ || image_.size() != pixels || image_.devicePixelRatio() != ratio) {
        repaintAll(pixels, ratio, painter.font(), painters);
    } else {
        if (!shift_.isNull()) {
            // The slices that stay in view move with the layer; what the shift uncovers is painted below.
            if (spare_.size() != image_.size()) spare_ = QImage(image_.size(), image_.format());
            spare_.setDevicePixelRatio(ratio);
            // The spare image still holds an older picture after a swap, so it is cleared before
            // the current one is copied in. A second image is used so that source and target never
            // overlap.
            spare_.fill(Qt::transparent);
            {
                QPainter move(&spare_);
                move.setCompositionMode(QPainter::CompositionMode_Source);
                move.drawImage(shift_, image_);
            }
            std::swap(image_, spare_);
            const QRect whole(0, 0, static_cast<int>(std::ceil(size.width())),
                              static_cast<int>(std::ceil(size.height())));
            // On a layer 800 px wide, a shift of -48 leaves the old picture covering up to 752,
            // and the strip from 752 to 800 becomes damage.
            damage_ += QRegion(whole).subtracted(QRegion(whole.translated(shift_.toPoint())));
            // Cleared once applied; otherwise the next paint would move the image again.
            shift_ = QPointF();
        }
        if (!damage_.isEmpty()) repaintDamage(painter.font(), painters);
    }
    painter.drawImage(QPointF(0, 0), image_);
}

void SliceLayerCache::repaintAll(QSize pixels, qreal ratio, const QFont& font,
                                 const SlicePainterSet& painters) {
    if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    QPainter layer(&image_);
    // A painter on an image starts with its own default font, so the target's font is carried over
    // to keep the labels alike.
    layer.setFont(font);
    painters.paint(layer);
    valid_ = true;
    shift_ = QPointF();
    damage_ = QRegion();
}

void SliceLayerCache::repaintDamage(const QFont& font, const SlicePainterSet& painters) {
    QPainter layer(&image_);
    layer.setFont(font);
    layer.setClipRegion(damage_);
    // Source mode writes the transparent pixels over the old ones; in the normal mode, filling
    // with transparent would change nothing. The clip limits this to the damage although the
    // bounding box is filled.
    layer.setCompositionMode(QPainter::CompositionMode_Source);
    layer.fillRect(damage_.boundingRect(), Qt::transparent);
    layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const EditSlicePainter* slice : painters.painters()) {
        const CanvasRect& rect = slice->paintData().rect;
        const QRect box(QPoint(static_cast<int>(std::floor(rect.left)) - kDamageMargin,
                               static_cast<int>(std::floor(rect.top)) - kDamageMargin),
                        QPoint(static_cast<int>(std::ceil(rect.right)) + kDamageMargin,
                               static_cast<int>(std::ceil(rect.bottom)) + kDamageMargin));
        // Every slice touching the damage is repainted, even an unchanged one, because its pixels
        // there have just been erased. The painters' order is kept so that overlaps stack as in a
        // full repaint.
        if (!damage_.intersects(box)) continue;
        layer.save();
        layer.translate(rect.left, rect.top);
        slice->paint(layer);
        layer.restore();
    }
    damage_ = QRegion();
}

}  // namespace cutloom
