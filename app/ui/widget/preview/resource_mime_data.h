#pragma once

#include <memory>

#include <QMimeData>

namespace cutloom {

class DraggableEditResource;

// A resource dragged from a resource page inside this process: the payload travels as the object itself
// under a private format, never as text another program could forge. Drop targets (the preview canvas, the
// track area) take it back with resourceOf(). GUI thread only.
class ResourceMimeData : public QMimeData {
    Q_OBJECT

  public:
    static constexpr const char* kFormat = "application/x-cutloom-edit-resource";

    explicit ResourceMimeData(std::shared_ptr<DraggableEditResource> resource);
    ~ResourceMimeData() override;

    const std::shared_ptr<DraggableEditResource>& resource() const { return resource_; }
    // The payload of a drag of this process, or null for anything else.
    static std::shared_ptr<DraggableEditResource> resourceOf(const QMimeData* data);

  private:
    std::shared_ptr<DraggableEditResource> resource_;
};

}  // namespace cutloom
