/*
 * Opens an animation through the host and turns the host's loosely typed answers about it into
 * sizes, durations and frames. The members only pass the handle by value to free coroutines, so a
 * read under way holds no pointer to the decoder, which may be moved or dropped meanwhile.
 */
#include "embeded_plugin/lottie_decoder.h"

#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/host_error.h"

namespace cutloom {

namespace {

using embedder::Task;
using embedder::Value;

Task<nimbic::Size> readSize(std::int64_t handle) {
    if (handle == 0) co_return nimbic::Size{};
    std::optional<Value::Map> answer;
    try {
        answer = co_await EmbededPlatform::instance().readLottieSize(handle);
    } catch (const HostError&) {
        co_return nimbic::Size{};
    }
    if (!answer) co_return nimbic::Size{};
    const auto width = answer->find("width");
    const auto height = answer->find("height");
    // Both entries must be integers; one missing or of another kind gives the zero size rather
    // than a half-filled one.
    if (width == answer->end() || height == answer->end() || !width->second.isInt() ||
        !height->second.isInt())
        co_return nimbic::Size{};
    co_return nimbic::Size{static_cast<double>(width->second.asInt()),
                           static_cast<double>(height->second.asInt())};
}

// Unlike the size and frame reads, this one catches nothing, so a HostError reaches the caller.
Task<std::int64_t> readDuration(std::int64_t handle) {
    if (handle == 0) co_return 0;
    const std::optional<std::int64_t> duration =
        co_await EmbededPlatform::instance().readLottieDuration(handle);
    co_return duration.value_or(0);
}

Task<std::optional<LottieFrame>> readFrame(std::int64_t handle, double pos) {
    if (handle == 0) co_return std::nullopt;
    std::optional<Value::Map> answer;
    try {
        answer = co_await EmbededPlatform::instance().readLottieFrame(handle, pos);
    } catch (const HostError&) {
        co_return std::nullopt;
    }
    if (!answer) co_return std::nullopt;
    // An answer that yields no textures counts as no frame; otherwise the textures move into the
    // frame, which then owns them.
    std::optional<FrameTextures> textures = FrameTextures::fromAnswer(*answer);
    if (!textures) co_return std::nullopt;
    co_return LottieFrame(std::move(*textures));
}

}  // namespace

Task<LottieDecoder> LottieDecoder::create(std::string path) {
    const std::optional<std::int64_t> handle = co_await EmbededPlatform::instance().createLottieDecoder(path);
    co_return LottieDecoder(handle.value_or(0));
}

Task<nimbic::Size> LottieDecoder::size() const {
    return readSize(handle());
}

Task<std::int64_t> LottieDecoder::duration() const {
    return readDuration(handle());
}

Task<std::optional<LottieFrame>> LottieDecoder::readPixel(double pos) const {
    return readFrame(handle(), pos);
}

}  // namespace cutloom
