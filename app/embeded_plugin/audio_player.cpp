/*
 * Plays PCM through one host player: create() wraps the handle, start() begins playback,
 * writeBuffer() queues samples, and two counts tell how far it has got. Null answers become plain
 * values here (handle 0, false or 0), so callers test no optional; a HostError from the client
 * passes through.
 */
#include "embeded_plugin/audio_player.h"

#include "embeded_plugin/embeded_platform.h"

namespace cutloom {

namespace {

using embedder::Task;

// A free coroutine with the handle by value: a player dropped during the wait is not touched when
// the answer comes.
Task<bool> startPlayer(std::int64_t handle) {
    const std::optional<bool> started = co_await EmbededPlatform::instance().audioPlayerStart(handle);
    co_return started.value_or(false);
}

// A count, 0 on handle 0 without a call and for a null answer.
Task<std::int64_t> countOf(std::int64_t handle,
                           Task<std::optional<std::int64_t>> (EmbededMethodChannel::*read)(std::int64_t)
                               const) {
    if (handle == 0) co_return 0;
    // The member pointer picks the client method, so both counts share one rule for 0.
    const std::optional<std::int64_t> count = co_await (EmbededPlatform::instance().*read)(handle);
    co_return count.value_or(0);
}

}  // namespace

Task<AudioPlayer> AudioPlayer::create() {
    const std::optional<std::int64_t> handle = co_await EmbededPlatform::instance().createAudioPlayer();
    co_return AudioPlayer(handle.value_or(0));
}

Task<bool> AudioPlayer::start() const {
    return startPlayer(handle());
}

Task<void> AudioPlayer::stop() const {
    return EmbededPlatform::instance().audioPlayerStop(handle());
}

Task<void> AudioPlayer::writeBuffer(embedder::Bytes buffer) const {
    return EmbededPlatform::instance().audioPlayerWriteBuffer(handle(), std::move(buffer));
}

Task<std::int64_t> AudioPlayer::progress() const {
    return countOf(handle(), &EmbededMethodChannel::audioPlayerGetProgress);
}

Task<std::int64_t> AudioPlayer::bufferSamples() const {
    return countOf(handle(), &EmbededMethodChannel::audioPlayerGetBufferSamples);
}

}  // namespace cutloom
