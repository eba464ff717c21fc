/*
 * Opens a host audio decoder for a media file and reads samples through it. create wraps the
 * host's answer in an object that owns the handle, and readSamples passes that handle to
 * readAudio.
 */
#include "embeded_plugin/audio_decoder.h"

#include "embeded_plugin/embeded_platform.h"

namespace cutloom {

namespace {

embedder::Task<std::optional<embedder::Bytes>> readAudio(std::int64_t handle, std::int64_t pts,
                                                         std::int64_t duration) {
    if (handle == 0) co_return std::nullopt;
    std::optional<embedder::Bytes> samples =
        co_await EmbededPlatform::instance().readAudioSamples(handle, pts, duration);
    co_return samples;
}

}  // namespace

embedder::Task<AudioDecoder> AudioDecoder::create(MediaInfo info) {
    const std::optional<std::int64_t> handle =
        co_await EmbededPlatform::instance().createAudioDecoder(info.handle());
    co_return AudioDecoder(handle.value_or(0));
}

embedder::Task<std::optional<embedder::Bytes>> AudioDecoder::readSamples(std::int64_t pts,
                                                                         std::int64_t duration) const {
    // The handle goes into readAudio's coroutine by value, so the task does not refer to this
    // object while it runs.
    return readAudio(handle(), pts, duration);
}

}  // namespace cutloom
