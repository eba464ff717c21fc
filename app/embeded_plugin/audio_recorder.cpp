/*
 * Runs one voice-over recording on the host and hears from it when the recording stops. A
 * successful start() puts the recorder on the client's list, an "onRecordStopped" event with its
 * handle then reaches onRecordStopped() and the callback, and stop() or the destructor takes it
 * off again. listedOn_ tells whether and where it is listed.
 */
#include "embeded_plugin/audio_recorder.h"

#include "embeded_plugin/embeded_platform.h"

namespace cutloom {

namespace {

using embedder::Task;

// A moment as the host reads it: milliseconds of the steady clock.
std::optional<std::int64_t> millisecondsOf(std::optional<AudioRecorder::Moment> moment) {
    if (!moment) return std::nullopt;
    // Cut toward zero: 1,999,999 ns gives 1 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(moment->time_since_epoch()).count();
}

Task<std::int64_t> readProgress(std::int64_t handle) {
    const std::optional<std::int64_t> elapsed =
        co_await EmbededPlatform::instance().audioRecorderGetProgress(handle);
    co_return elapsed.value_or(-1);
}

}  // namespace

Task<std::unique_ptr<AudioRecorder>> AudioRecorder::create(StopCallback onStop) {
    const std::optional<std::int64_t> handle = co_await EmbededPlatform::instance().createAudioRecorder();
    co_return std::make_unique<AudioRecorder>(handle.value_or(0), std::move(onStop));
}

AudioRecorder::AudioRecorder(std::int64_t handle, StopCallback onStop)
    : handle_(handle, kClose), onStop_(std::move(onStop)) {}

AudioRecorder::~AudioRecorder() {
    unlist();
}

Task<bool> AudioRecorder::start(std::string deviceId, std::string path, std::optional<Moment> from) {
    // Taken before the wait, since afterwards this object may be gone and only locals can be read.
    const embedder::LifetimeToken alive = lifetime_.token();
    EmbededMethodChannel& client = EmbededPlatform::instance();
    const std::optional<bool> answer = co_await client.audioRecorderStart(
        handle(), std::move(deviceId), std::move(path), millisecondsOf(from));
    const bool started = answer.value_or(false);
    if (!alive) co_return started;  // the recorder went meanwhile (and closed the host recorder)
    // The client is the thread's: still installed while this recorder lives (both belong to the UI thread).
    if (started && listedOn_ == nullptr && EmbededPlatform::current() == &client) {
        // A second successful start finds listedOn_ set and does not come here, so one removal is
        // enough.
        client.addRecordListener(this);
        listedOn_ = &client;
    }
    co_return started;
}

Task<void> AudioRecorder::stop(std::optional<Moment> until) {
    // First, so that a stop event caused by this call finds no listener and does not run the
    // callback.
    unlist();
    return EmbededPlatform::instance().audioRecorderStop(handle(), millisecondsOf(until));
}

Task<std::int64_t> AudioRecorder::progress() const {
    return readProgress(handle());
}

void AudioRecorder::onRecordStopped() {
    if (onStop_) onStop_();
}

void AudioRecorder::unlist() {
    // The pointer is compared before it is used: a client that is no longer installed is not
    // touched.
    if (listedOn_ != nullptr && EmbededPlatform::current() == listedOn_)
        listedOn_->removeRecordListener(this);
    listedOn_ = nullptr;
}

}  // namespace cutloom
