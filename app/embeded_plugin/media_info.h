#pragma once

#include <cstdint>
#include <optional>

#include "embedder/value.h"

namespace cutloom {

// The host's description of one probed media file. Immutable; owned by whoever asked.
class MediaInfo {
  public:
    // The pixel formats the host reports.
    static constexpr std::int32_t kPixelFormatOther = 0;
    static constexpr std::int32_t kPixelFormatRgba = 1;
    static constexpr std::int32_t kPixelFormatYuv420p = 2;
    static constexpr std::int32_t kPixelFormatNv12 = 3;

    MediaInfo(std::int64_t handle, std::int64_t duration, std::int32_t width, std::int32_t height,
              std::int32_t pixelFormat, std::int32_t rotation)
        : handle_(handle),
          duration_(duration),
          width_(width),
          height_(height),
          pixelFormat_(pixelFormat),
          rotation_(rotation) {}

    // The answer of "parseMediaInfo": "handle", "duration", "width", "height", "pixelFormat" and "rotate",
    // all integers. None when a key is missing or of another kind.
    static std::optional<MediaInfo> fromAnswer(const embedder::Value::Map& answer);

    // The host's probe record: what createVideoDecoder and createAudioDecoder take.
    std::int64_t handle() const { return handle_; }
    // Microseconds.
    std::int64_t duration() const { return duration_; }
    // The displayed size: the stored one turned by a rotation of exactly 90 or 270 degrees (0 without video).
    std::int32_t width() const { return quarterTurned() ? height_ : width_; }
    std::int32_t height() const { return quarterTurned() ? width_ : height_; }
    // The picture's own size as the host sent it.
    std::int32_t storedWidth() const { return width_; }
    std::int32_t storedHeight() const { return height_; }
    std::int32_t pixelFormat() const { return pixelFormat_; }
    // Whole degrees.
    std::int32_t rotation() const { return rotation_; }

  private:
    bool quarterTurned() const { return rotation_ == 90 || rotation_ == 270; }

    std::int64_t handle_;
    std::int64_t duration_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pixelFormat_;
    std::int32_t rotation_;
};

}  // namespace cutloom
