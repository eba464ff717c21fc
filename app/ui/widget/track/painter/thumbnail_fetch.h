#pragma once

#include <functional>
#include <optional>
#include <string>

#include "embedder/task.h"
#include "embeded_plugin/rgba_image.h"

namespace cutloom {

// The host call that makes a thumbnail of a video file (EmbededPlugin::readThumbnail's form); raises on
// failure.
using ThumbnailFetch = std::function<embedder::Task<std::optional<RgbaImage>>(std::string path)>;

}  // namespace cutloom
