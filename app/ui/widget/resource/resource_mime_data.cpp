#include "ui/widget/resource/resource_mime_data.h"

#include "ui/view_model/draggable_edit_resource.h"

namespace cutloom {

ResourceMimeData::ResourceMimeData(std::shared_ptr<DraggableEditResource> resource, QPointF grabOffset)
    : resource_(std::move(resource)), grabOffset_(grabOffset) {
    // The format marks the drag; the bytes carry nothing (the object is the payload).
    setData(QLatin1String(kFormat), QByteArray());
}

ResourceMimeData::~ResourceMimeData() = default;

std::shared_ptr<DraggableEditResource> ResourceMimeData::resourceOf(const QMimeData* data) {
    const auto* own = qobject_cast<const ResourceMimeData*>(data);
    return own ? own->resource() : nullptr;
}

}  // namespace cutloom
