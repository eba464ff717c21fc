/*
 * Wraps four host calls as static helpers that go through the calling thread's client. The two
 * media helpers await a map answer, pass a null one on as none, and turn the rest into a typed
 * value or raise HostError when its shape is wrong. The other two hand back the client's task as
 * it is. A client must be installed on the thread first, since instance() throws without one.
 */
#include "embeded_plugin/embeded_plugin.h"

#include <algorithm>

#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/host_error.h"

namespace cutloom {

namespace {

using embedder::Task;
using embedder::Value;

// The thumbnail answer as tightly packed rows; none when its keys or sizes do not make a picture.
std::optional<RgbaImage> imageOf(const Value::Map& answer) {
    const auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
        const auto found = answer.find(key);
        if (found == answer.end() || !found->second.isInt()) return std::nullopt;
        return found->second.asInt();
    };
    const auto pixel = answer.find("pixel");
    const std::optional<std::int64_t> stride = integer("stride");
    const std::optional<std::int64_t> width = integer("width");
    const std::optional<std::int64_t> height = integer("height");
    if (pixel == answer.end() || !pixel->second.isBytes() || !stride || !width || !height)
        return std::nullopt;
    // A picture of at most 65,535 on each side whose rows all lie inside the bytes.
    constexpr std::int64_t kMaxSide = 65535;
    const embedder::Bytes& bytes = pixel->second.asBytes();
    // The last row needs only its pixels, not its padding: 100 x 80 with stride 416 needs 416 * 79
    // + 400 = 33,264 bytes. The side limit also keeps both sizes within the 32-bit casts below.
    if (*width <= 0 || *height <= 0 || *width > kMaxSide || *height > kMaxSide || *stride < *width * 4 ||
        static_cast<std::int64_t>(bytes.size()) < *stride * (*height - 1) + *width * 4)
        return std::nullopt;
    RgbaImage image;
    image.width = static_cast<std::int32_t>(*width);
    image.height = static_cast<std::int32_t>(*height);
    const std::size_t rowBytes = static_cast<std::size_t>(*width) * 4;
    image.pixels.resize(rowBytes * static_cast<std::size_t>(*height));
    // Drops the stride padding: with width 100 and stride 416, row 2 is read from byte 832 and
    // written at byte 800.
    for (std::int64_t row = 0; row < *height; ++row)
        std::copy_n(bytes.begin() + row * *stride, rowBytes, image.pixels.begin() + row * rowBytes);
    return image;
}

}  // namespace

Task<std::optional<MediaInfo>> EmbededPlugin::parseMediaInfo(std::string path) {
    const std::optional<Value::Map> answer = co_await EmbededPlatform::instance().parseMediaInfo(path);
    if (!answer) co_return std::nullopt;
    std::optional<MediaInfo> info = MediaInfo::fromAnswer(*answer);
    if (!info)
        throw HostError::wrongAnswer("parseMediaInfo",
                                     "six integers (handle, duration, size, format, rotate)", Value(*answer));
    co_return info;
}

Task<std::optional<RgbaImage>> EmbededPlugin::readThumbnail(std::string path) {
    const std::optional<Value::Map> answer = co_await EmbededPlatform::instance().readThumbnail(path);
    if (!answer) co_return std::nullopt;
    std::optional<RgbaImage> image = imageOf(*answer);
    if (!image) throw HostError::wrongAnswer("readThumbnail", "an RGBA picture", Value(*answer));
    co_return image;
}

Task<std::string> EmbededPlugin::ffmpegPath() {
    // Not a coroutine: a missing client throws from this call itself, not when the task is
    // awaited.
    return EmbededPlatform::instance().ffmpegPath();
}

Task<void> EmbededPlugin::saveFileBookmark(std::string path) {
    return EmbededPlatform::instance().saveFileBookmark(std::move(path));
}

}  // namespace cutloom
