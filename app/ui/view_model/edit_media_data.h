#pragma once

#include <optional>

#include "embeded_plugin/media_info.h"
#include "ui/view_model/edit_material_data.h"

namespace cutloom {

// An imported video or sound file with the host's media information (none when a project file named a file
// that can no longer be probed).
class EditMediaData : public EditMaterialData {
  public:
    EditMediaData(EditMaterialType type, const QString& path, std::optional<MediaInfo> mediaInfo)
        : EditMaterialData(type, path), mediaInfo_(std::move(mediaInfo)) {}

    const std::optional<MediaInfo>& mediaInfo() const { return mediaInfo_; }

  private:
    std::optional<MediaInfo> mediaInfo_;
};

}  // namespace cutloom
