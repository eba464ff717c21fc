#include "ui/widget/track/painter/slice_painter_set.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <unordered_map>

#include "ui/widget/track/painter/edit_slice_painter.h"

namespace cutloom {

SlicePainterSet::SlicePainterSet(SlicePainterServices services, QObject* parent)
    : QObject(parent), services_(services) {}

SlicePainterSet::~SlicePainterSet() = default;

void SlicePainterSet::rebuild(std::vector<SlicePaintData> records, double pixelsPerSecond) {
    std::unordered_map<const EditSlice*, std::unique_ptr<EditSlicePainter>> previous;
    std::vector<std::unique_ptr<EditSlicePainter>> unmatched;
    for (auto& painter : owned_) {
        const EditSlice* slice = painter->paintData().slice.get();
        if (slice && !previous.contains(slice))
            previous.emplace(slice, std::move(painter));
        else
            unmatched.push_back(std::move(painter));
    }
    owned_.clear();
    order_.clear();
    for (SlicePaintData& record : records) {
        const auto found = record.slice ? previous.find(record.slice.get()) : previous.end();
        if (found != previous.end()) {
            found->second->rebuild(std::move(record), pixelsPerSecond);
            owned_.push_back(std::move(found->second));
            previous.erase(found);
        } else {
            auto painter =
                std::make_unique<EditSlicePainter>(std::move(record), pixelsPerSecond, services_, this);
            const EditSlicePainter* news = painter.get();
            connect(news, &EditSlicePainter::repaintNeeded, this,
                    [this, news] { emit repaintNeeded(news->paintData().rect); });
            owned_.push_back(std::move(painter));
        }
        order_.push_back(owned_.back().get());
    }
    // What remains in previous and unmatched is disposed here, with its managers.
}

void SlicePainterSet::paint(QPainter& painter) const {
    // A slice painter leaves the state as it found it but for its move: each slice is moved from the
    // transform found here (the same matrix a translate would make), which is put back exactly at the end,
    // without the cost of a save of the whole state.
    const QTransform saved = painter.transform();
    // The names' pen, set once here rather than for every name.
    const QPen pen = painter.pen();
    painter.setPen(QColor(Qt::white));
    for (const EditSlicePainter* slice : order_) {
        const CanvasRect& rect = slice->paintData().rect;
        QTransform moved = saved;
        moved.translate(rect.left, rect.top);
        painter.setTransform(moved);
        slice->paint(painter);
    }
    painter.setTransform(saved);
    painter.setPen(pen);
}

}  // namespace cutloom
