#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSize>

class QDrag;
class QWidget;

namespace cutloom {

class DraggableEditResource;

// The drags of the resource pages: the payload (ResourceMimeData), and the drag image: the tile's picture
// scaled to fit a box, held at the point that matches where the tile was grabbed.
class ResourceDrag {
  public:
    // Runs a prepared drag; by default QDrag::exec with the copy action. Tests that cannot run the platform's
    // drag loop put their own in place (and the previous one back).
    using Runner = std::function<void(QDrag& drag)>;
    static Runner setRunner(Runner runner);

    // The picture scaled to fit the box (aspect kept); a transparent box when the picture is null.
    static QPixmap image(const QImage& picture, QSize box);
    // Starts a drag from the source: grab is where the tile was pressed, as fractions (0..1) of the tile.
    static void start(QWidget* source, std::shared_ptr<DraggableEditResource> resource, const QImage& picture,
                      QSize box, QPointF grab);
};

}  // namespace cutloom
