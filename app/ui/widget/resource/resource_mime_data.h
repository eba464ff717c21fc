#pragma once

#include <memory>

#include <QMimeData>
#include <QPointF>

namespace cutloom {

class DraggableEditResource;

// A resource dragged from a resource page inside this process: the payload travels as the object itself
// under a private format, never as text another program could forge, with the point of the drag image the
// pointer holds (where the tile was grabbed). Drop targets (the preview canvas, the track area) take it
// back with resourceOf(). GUI thread only.
class ResourceMimeData : public QMimeData {
    Q_OBJECT

  public:
    static constexpr const char* kFormat = "application/x-cutloom-edit-resource";

    explicit ResourceMimeData(std::shared_ptr<DraggableEditResource> resource, QPointF grabOffset = {});
    ~ResourceMimeData() override;

    const std::shared_ptr<DraggableEditResource>& resource() const { return resource_; }
    // The held point, in pixels of the drag image from its top left corner.
    QPointF grabOffset() const { return grabOffset_; }
    // The payload of a drag of this process, or null for anything else.
    static std::shared_ptr<DraggableEditResource> resourceOf(const QMimeData* data);

  private:
    std::shared_ptr<DraggableEditResource> resource_;
    QPointF grabOffset_;
};

}  // namespace cutloom
