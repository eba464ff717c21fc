/*
 * Opens a host video decoder and turns its answers to picture requests into VideoFrame objects.
 * Host errors caught here become handle 0 or an empty result, so callers test values instead of
 * catching HostError.
 */
#include "embeded_plugin/video_decoder.h"

#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/host_error.h"

namespace cutloom {

namespace {

embedder::Task<std::optional<VideoFrame>> readFrame(std::int64_t handle, std::int64_t pts,
                                                    std::int32_t format) {
    if (handle == 0) co_return std::nullopt;
    std::optional<embedder::Value::Map> answer;
    try {
        answer = co_await EmbededPlatform::instance().readVideoFrame(handle, pts, format);
    } catch (const HostError&) {
        co_return std::nullopt;  // superseded ("Cancel"), not decoded ("Failed") or a wrong answer
    }
    // Null is an answer, not an error, so it needs its own check after the try block.
    if (!answer) co_return std::nullopt;
    std::optional<FrameTextures> textures = FrameTextures::fromAnswer(*answer);
    if (!textures) co_return std::nullopt;
    const std::int32_t pixelFormat = static_cast<std::int32_t>(answer->at("pixelFormat").asInt());
    // The frame carries the pixel format the host reported, which need not equal the requested
    // one.
    co_return VideoFrame(pixelFormat, std::move(*textures));
}

}  // namespace

embedder::Task<VideoDecoder> VideoDecoder::create(MediaInfo info) {
    const std::int64_t mediaHandle = info.handle();
    std::optional<std::int64_t> handle;
    try {
        handle = co_await EmbededPlatform::instance().createVideoDecoder(mediaHandle);
    } catch (const HostError&) {
        handle.reset();
    }
    co_return VideoDecoder(handle.value_or(0));
}

embedder::Task<std::optional<VideoFrame>> VideoDecoder::readPixel(std::int64_t pts,
                                                                  std::int32_t format) const {
    // Not a coroutine: the handle is copied into readFrame's parameters, so the pending read
    // doesn't refer back to this decoder.
    return readFrame(handle(), pts, format);
}

}  // namespace cutloom
