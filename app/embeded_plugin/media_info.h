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

    // The shape of the stream's pixels: a stored pixel shows num / den times as wide as it is high. 720 x 576
    // at 16:15 shows 768 x 576 (4:3).
    struct SampleAspect {
        std::int64_t num = 1;
        std::int64_t den = 1;
    };

    // A size in whole pixels.
    struct PixelSize {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool operator==(const PixelSize&) const = default;
    };

    // Square pixels.
    MediaInfo(std::int64_t handle, std::int64_t duration, std::int32_t width, std::int32_t height,
              std::int32_t pixelFormat, std::int32_t rotation)
        : MediaInfo(handle, duration, width, height, pixelFormat, rotation, SampleAspect{}) {}
    MediaInfo(std::int64_t handle, std::int64_t duration, std::int32_t width, std::int32_t height,
              std::int32_t pixelFormat, std::int32_t rotation, SampleAspect sampleAspect)
        : handle_(handle),
          duration_(duration),
          width_(width),
          height_(height),
          pixelFormat_(pixelFormat),
          rotation_(rotation),
          sampleAspect_(sampleAspect) {}

    // The answer of "parseMediaInfo": "handle", "duration", "width", "height", "pixelFormat" and "rotate",
    // all integers, and the stream's sample aspect as "sampleAspectNum" and "sampleAspectDen" (integers when
    // present; a host that sends neither describes square pixels). None when a key is missing or of another
    // kind.
    static std::optional<MediaInfo> fromAnswer(const embedder::Value::Map& answer);

    // The host's probe record: what createVideoDecoder and createAudioDecoder take.
    std::int64_t handle() const { return handle_; }
    // Microseconds.
    std::int64_t duration() const { return duration_; }
    // The displayed size (0 without video): the stored width stretched by the sample aspect (the height
    // stays), then turned by a rotation of exactly 90 or 270 degrees. Everything that sizes a picture of the
    // media (its slice's item and crop, the canvas a first drop makes, the tile) goes by this size; only the
    // decoder's pictures keep the stored one.
    std::int32_t width() const { return quarterTurned() ? unturnedSize().height : unturnedSize().width; }
    std::int32_t height() const { return quarterTurned() ? unturnedSize().width : unturnedSize().height; }
    // The picture's own size as the host sent it.
    std::int32_t storedWidth() const { return width_; }
    std::int32_t storedHeight() const { return height_; }
    std::int32_t pixelFormat() const { return pixelFormat_; }
    // Whole degrees.
    std::int32_t rotation() const { return rotation_; }
    // As the host sent it.
    SampleAspect sampleAspect() const { return sampleAspect_; }
    // The displayed size before the rotation: the stored width stretched by the sample aspect, rounded to
    // whole pixels and at least 1, the height unchanged (0 x 0 without video). A sample aspect that is
    // unknown (0 or negative) or beyond 1:16 .. 16:1, which no recording uses, counts as square.
    PixelSize unturnedSize() const;

  private:
    bool quarterTurned() const { return rotation_ == 90 || rotation_ == 270; }

    std::int64_t handle_;
    std::int64_t duration_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pixelFormat_;
    std::int32_t rotation_;
    SampleAspect sampleAspect_;
};

}  // namespace cutloom
