/*
 * Turns a tile's picture into a drag image, packs the resource with the held point as mime data,
 * and passes the prepared QDrag to a runner that is one replaceable value for the whole process.
 */
#include "ui/widget/resource/resource_drag.h"

#include <QDrag>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "ui/view_model/draggable_edit_resource.h"
#include "ui/widget/resource/resource_mime_data.h"

namespace cutloom {
namespace {

ResourceDrag::Runner& runner() {
    static ResourceDrag::Runner current = [](QDrag& drag) { drag.exec(Qt::CopyAction); };
    return current;
}

}  // namespace

ResourceDrag::Runner ResourceDrag::setRunner(Runner next) {
    Runner previous = std::move(runner());
    runner() = std::move(next);
    return previous;
}

QPixmap ResourceDrag::image(const QImage& picture, QSize box) {
    if (picture.isNull()) {
        QPixmap empty(box);
        empty.fill(Qt::transparent);
        return empty;
    }
    return QPixmap::fromImage(picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ResourceDrag::start(QWidget* source, std::shared_ptr<DraggableEditResource> resource,
                         const QImage& picture, QSize box, QPointF grab) {
    const QPixmap pixmap = image(picture, box);
    // The held point is measured on the scaled pixmap, not on the box: a 200 by 100 picture in a
    // 100 by 100 box becomes 100 by 50, so a grab at (0.5, 0.5) holds (50, 25).
    const QPointF held(std::clamp(grab.x(), 0.0, 1.0) * pixmap.width(),
                       std::clamp(grab.y(), 0.0, 1.0) * pixmap.height());
    auto* drag = new QDrag(source);
    drag->setMimeData(new ResourceMimeData(std::move(resource), held));
    drag->setPixmap(pixmap);
    drag->setHotSpot(held.toPoint());
    runner()(*drag);
    drag->deleteLater();
}

}  // namespace cutloom
