/*
 * Drives one host audio encoder by sending its handle with each operation to the thread's client.
 * create() wraps the handle the host answers, extradata() and setWriter() connect the encoder with
 * a writer, and sendS16Samples() and flush() feed and finish it. Apart from the handle no state is
 * kept here.
 */
#include "embeded_plugin/audio_encoder.h"

#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/media_writer.h"

namespace cutloom {

namespace {

// Takes the call itself and not the encoder, so the wait does not refer to an encoder that may be
// moved or gone meanwhile.
embedder::Task<std::int64_t> sendSamples(embedder::Task<std::optional<std::int64_t>> call) {
    const std::optional<std::int64_t> result = co_await std::move(call);
    if (!result) throw HostError::wrongAnswer("audioEncoderSendS16Samples", "an integer", embedder::Value());
    co_return *result;
}

}  // namespace

embedder::Task<AudioEncoder> AudioEncoder::create(AudioEncoderType type) {
    const std::optional<std::int64_t> handle =
        co_await EmbededPlatform::instance().createAudioEncoder(static_cast<std::int64_t>(type));
    co_return AudioEncoder(handle.value_or(0));
}

embedder::Task<std::optional<embedder::Bytes>> AudioEncoder::extradata() const {
    return EmbededPlatform::instance().audioEncoderGetExtraData(handle());
}

embedder::Task<void> AudioEncoder::setWriter(const MediaWriter& writer) const {
    return EmbededPlatform::instance().audioEncoderSetWriter(handle(), writer.handle());
}

embedder::Task<std::int64_t> AudioEncoder::sendS16Samples(embedder::Bytes data, std::int64_t pts) const {
    return sendSamples(
        EmbededPlatform::instance().audioEncoderSendS16Samples(handle(), std::move(data), pts));
}

embedder::Task<void> AudioEncoder::flush() const {
    return EmbededPlatform::instance().audioEncoderFlush(handle());
}

}  // namespace cutloom
