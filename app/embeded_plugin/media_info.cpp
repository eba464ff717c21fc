/*
 * Checks the host's probe answer key by key before building a MediaInfo from it, and works out the
 * width at which the picture shows once its sample aspect is applied. A bad answer gives no object
 * at all, while an unusable aspect only falls back to the stored size.
 */
#include "embeded_plugin/media_info.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace cutloom {

namespace {

// Sample aspects outside this range are taken for damage, not for a recording's pixel shape.
constexpr double kWidestSampleAspect = 16;

}  // namespace

std::optional<MediaInfo> MediaInfo::fromAnswer(const embedder::Value::Map& answer) {
    // The order here fixes the indexes used in the constructor call below: values[5] is the
    // duration, which the constructor takes second.
    constexpr std::array<std::string_view, 6> kKeys = {"handle",      "width",  "height",
                                                       "pixelFormat", "rotate", "duration"};
    std::array<std::int64_t, 6> values{};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const auto found = answer.find(kKeys[i]);
        if (found == answer.end() || !found->second.isInt()) return std::nullopt;
        values[i] = found->second.asInt();
    }
    SampleAspect aspect;
    const auto num = answer.find("sampleAspectNum");
    const auto den = answer.find("sampleAspectDen");
    // One half of the aspect without the other is refused; with neither, the default 1:1 stands.
    if (num != answer.end() || den != answer.end()) {
        if (num == answer.end() || den == answer.end() || !num->second.isInt() || !den->second.isInt())
            return std::nullopt;
        aspect = {num->second.asInt(), den->second.asInt()};
    }
    return MediaInfo(values[0], values[5], static_cast<std::int32_t>(values[1]),
                     static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3]),
                     static_cast<std::int32_t>(values[4]), aspect);
}

MediaInfo::PixelSize MediaInfo::unturnedSize() const {
    const PixelSize stored{width_, height_};
    if (width_ <= 0 || sampleAspect_.num <= 0 || sampleAspect_.den <= 0) return stored;
    const double aspect = static_cast<double>(sampleAspect_.num) / static_cast<double>(sampleAspect_.den);
    if (!(aspect >= 1 / kWidestSampleAspect && aspect <= kWidestSampleAspect)) return stored;
    // 1440 at 4:3 gives 1920. A width of 1 at 1:16 rounds to 0 and is raised to 1; the upper bound
    // keeps the cast within 32 bits.
    const double width = std::round(static_cast<double>(width_) * aspect);
    constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
    return {static_cast<std::int32_t>(std::clamp(width, 1.0, kLargest)), height_};
}

}  // namespace cutloom
