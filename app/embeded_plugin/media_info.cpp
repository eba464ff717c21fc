#include "embeded_plugin/media_info.h"

#include <array>
#include <string_view>

namespace cutloom {

std::optional<MediaInfo> MediaInfo::fromAnswer(const embedder::Value::Map& answer) {
    constexpr std::array<std::string_view, 6> kKeys = {"handle",      "width",  "height",
                                                       "pixelFormat", "rotate", "duration"};
    std::array<std::int64_t, 6> values{};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const auto found = answer.find(kKeys[i]);
        if (found == answer.end() || !found->second.isInt()) return std::nullopt;
        values[i] = found->second.asInt();
    }
    return MediaInfo(values[0], values[5], static_cast<std::int32_t>(values[1]),
                     static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3]),
                     static_cast<std::int32_t>(values[4]));
}

}  // namespace cutloom
