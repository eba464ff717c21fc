/*
 * Forwards encoder operations to the host platform, passing the current handle with each. Apart
 * from create() and sendFrame(), which await and check the answer, the methods hand back the
 * platform's own task. Nothing here catches HostError, so it reaches whoever awaits.
 */
#include "embeded_plugin/video_encoder.h"

#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/media_writer.h"

namespace cutloom {

namespace {

// Turns a null answer into a HostError, so an awaited send gives an integer or throws; 0 is a
// value and passes through.
embedder::Task<std::int64_t> sendFrame(embedder::Task<std::optional<std::int64_t>> call) {
    const std::optional<std::int64_t> result = co_await std::move(call);
    if (!result) throw HostError::wrongAnswer("videoEncoderSendNV12Frame", "an integer", embedder::Value());
    co_return *result;
}

}  // namespace

embedder::Task<VideoEncoder> VideoEncoder::create(VideoEncodeSettings settings) {
    const std::optional<std::int64_t> handle =
        co_await EmbededPlatform::instance().createVideoEncoder(settings);
    co_return VideoEncoder(handle.value_or(0));
}

embedder::Task<std::optional<embedder::Bytes>> VideoEncoder::sps() const {
    return EmbededPlatform::instance().videoEncoderGetSps(handle());
}

embedder::Task<std::optional<embedder::Bytes>> VideoEncoder::pps() const {
    return EmbededPlatform::instance().videoEncoderGetPps(handle());
}

embedder::Task<void> VideoEncoder::setWriter(const MediaWriter& writer) const {
    // Both handles are read during this call, so a later destroy() of the encoder doesn't change
    // the arguments already passed.
    return EmbededPlatform::instance().videoEncoderSetWriter(handle(), writer.handle());
}

embedder::Task<std::int64_t> VideoEncoder::sendNV12Frame(const Nv12Planes& planes) const {
    // The client sends the call here, before the first suspension.
    return sendFrame(EmbededPlatform::instance().videoEncoderSendNV12Frame(handle(), planes));
}

embedder::Task<void> VideoEncoder::flush() const {
    return EmbededPlatform::instance().videoEncoderFlush(handle());
}

}  // namespace cutloom
