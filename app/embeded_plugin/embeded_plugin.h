#pragma once

#include <optional>
#include <string>

#include "embedder/task.h"
#include "embeded_plugin/media_info.h"
#include "embeded_plugin/rgba_image.h"

namespace cutloom {

// Helpers over the calling thread's host-service client. Failures are raised as HostError.
class EmbededPlugin {
  public:
    // Probes a media file: none when the host cannot probe it; an answer without one of its six integer keys
    // is a failure.
    static embedder::Task<std::optional<MediaInfo>> parseMediaInfo(std::string path);
    // A picture of the file's video at 20 % of its length, fitting about 100 x 80: none when the host makes
    // none; "pixel" (bytes), "stride", "width" and "height" (integers) of another kind or an impossible
    // size are a failure.
    static embedder::Task<std::optional<RgbaImage>> readThumbnail(std::string path);
    // The ffmpeg program the host names (an absolute path); its absence is a failure.
    static embedder::Task<std::string> ffmpegPath();
    // After the user picked a path in a file or folder dialog; waits for the host, whose answer is ignored.
    static embedder::Task<void> saveFileBookmark(std::string path);
};

}  // namespace cutloom
