#include "audio/pcm_player.h"

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/volume.h>

#include <algorithm>
#include <array>
#include <utility>

#include "host/console_line.h"

namespace host {

namespace {

const std::array<std::uint8_t, PCMPlayer::kBufferBytes> kSilence{};

constexpr pa_sample_spec kFormat{PA_SAMPLE_S16LE, PCMPlayer::kSampleRate, 2};

bool streamSettled(pa_stream* stream) {
    return pa_stream_get_state(stream) != PA_STREAM_CREATING;
}

}  // namespace

PCMPlayer::PCMPlayer(std::shared_ptr<PulseConnection> pulse) : pulse_(std::move(pulse)) {}

PCMPlayer::~PCMPlayer() {
    running_ = false;
    if (!everStarted_) return;
    PulseConnection::Lock lock(*pulse_);
    releaseStream();
}

bool PCMPlayer::start() {
    if (running_) return false;
    everStarted_ = true;
    PulseConnection::Lock lock(*pulse_);
    releaseStream();  // what a run whose stream failed left behind
    running_ = true;
    heard_ = 0;
    handed_ = 0;
    runs_.clear();
    written_ = 0;
    failure_.reset();
    std::string error;
    if (!openStream(&error)) {
        printConsoleLine("AudioQueue 创建失败: " + error);
        releaseStream();
        running_ = false;
        return false;
    }
    if (!startPlaying(&error)) {
        printConsoleLine("AudioQueue 启动失败: " + error);
        releaseStream();
        running_ = false;
        return false;
    }
    askTiming();
    armTimingTimer();
    printConsoleLine("PCMPlayer start");
    return true;
}

bool PCMPlayer::openStream(std::string* error) {
    pa_context* context = pulse_->readyContext(error);
    if (context == nullptr) return false;
    const PulseConnection::ContextRef held(context);
    stream_ = pa_stream_new(context, "Cutloom playback", &kFormat, nullptr);
    if (stream_ == nullptr) {
        *error = PulseConnection::errorText(context);
        return false;
    }
    pa_stream_set_state_callback(stream_, &PCMPlayer::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PCMPlayer::onWritable, this);
    // The server's buffer is the four buffers; playback waits for the first of them only, so a short chunk
    // never holds it back.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = kBufferBytes * kBuffersInFlight;
    attributes.prebuf = kBufferBytes;
    attributes.minreq = kBufferBytes;
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    pa_cvolume volume;
    pa_cvolume_reset(&volume, kFormat.channels);
    // No interpolated timing: before the sink has read anything of the stream, the library would let the
    // time run from the start on, ahead of the sound. Every progress asks the server afresh instead.
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_START_CORKED, &volume, nullptr) <
        0) {
        *error = PulseConnection::errorText(context);
        return false;
    }
    pulse_->waitUntil([this] { return streamSettled(stream_); });
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        *error = streamSettled(stream_) ? PulseConnection::errorText(context)
                                        : std::string("the sound server did not answer in time");
        return false;
    }
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_)) {
        const std::size_t ours = kBufferBytes * kBuffersInFlight;
        slack_ = granted->tlength > ours ? granted->tlength - ours : 0;
    }
    refill();  // the buffers, unless the server asked for them already
    return true;
}

bool PCMPlayer::startPlaying(std::string* error) {
    const PulseConnection::StreamAnswer answer =
        pulse_->askStream(stream_, [this](pa_stream_success_cb_t callback, void* data) {
            return pa_stream_cork(stream_, 0, callback, data);
        });
    if (!answer.accepted)
        *error = !answer.issued || answer.answered
                     ? PulseConnection::errorText(pa_stream_get_context(stream_))
                     : std::string("the sound server did not answer in time");
    return answer.accepted;
}

void PCMPlayer::stop() {
    running_ = false;
    {
        std::lock_guard queue(queueMutex_);
        chunks_.clear();
        frontOffset_ = 0;
    }
    if (everStarted_) {
        PulseConnection::Lock lock(*pulse_);
        // What was heard up to now stays the progress; the rest of the queued sound goes at once.
        updateHeard();
        releaseStream();
        failure_.reset();
    }
    printConsoleLine("PCMPlayer stop");
}

void PCMPlayer::destroy() {
    stop();
    printConsoleLine("PCMPlayer destroy");
}

void PCMPlayer::releaseStream() {
    if (stream_ == nullptr) return;
    // Without callbacks first: none may run for this player once the stream is gone.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (timingAsked_ != nullptr) {
        pa_operation_cancel(timingAsked_);
        pa_operation_unref(std::exchange(timingAsked_, nullptr));
    }
    if (timingTimer_ != nullptr) pulse_->api()->time_free(std::exchange(timingTimer_, nullptr));
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    slack_ = 0;
}

void PCMPlayer::enqueuePCMData(const embedder::Bytes& chunk) {
    const std::size_t frames = chunk.size() / kFrameBytes;
    total_ += static_cast<std::int64_t>(frames);
    if (frames > 0) {
        embedder::Bytes whole(chunk.begin(),
                              chunk.begin() + static_cast<std::ptrdiff_t>(frames * kFrameBytes));
        std::lock_guard queue(queueMutex_);
        chunks_.push_back(std::move(whole));
    }
}

std::int64_t PCMPlayer::getBufferSamples() {
    return total_ - handed_;
}

std::int64_t PCMPlayer::getProgressSamples() {
    if (!everStarted_) return heard_;
    PulseConnection::Lock lock(*pulse_);
    updateHeard();
    return heard_;
}

std::optional<std::string> PCMPlayer::failure() const {
    if (!everStarted_) return std::nullopt;
    PulseConnection::Lock lock(*pulse_);
    return failure_;
}

void PCMPlayer::askTiming() {
    if (timingAsked_ != nullptr || stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return;
    // Loop thread: the answer only says that the next question may go.
    timingAsked_ = pa_stream_update_timing_info(
        stream_,
        [](pa_stream*, int, void* self) {
            auto* player = static_cast<PCMPlayer*>(self);
            if (player->timingAsked_ != nullptr)
                pa_operation_unref(std::exchange(player->timingAsked_, nullptr));
        },
        this);
}

void PCMPlayer::armTimingTimer() {
    if (timingTimer_ != nullptr || stream_ == nullptr) return;
    const auto interval = std::chrono::duration_cast<std::chrono::microseconds>(kTimingInterval).count();
    timingTimer_ = pa_context_rttime_new(pa_stream_get_context(stream_),
                                         pa_rtclock_now() + static_cast<pa_usec_t>(interval),
                                         &PCMPlayer::onTimingTimer, this);
}

void PCMPlayer::onTimingTimer(pa_mainloop_api*, pa_time_event* event, const timeval*, void* self) {
    // Loop thread: a question every interval, unless the last one is still unanswered (a server that falls
    // behind is not asked more often than it answers).
    auto* player = static_cast<PCMPlayer*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(player->stream_))) return;  // released at the next stop
    player->askTiming();
    const auto interval = std::chrono::duration_cast<std::chrono::microseconds>(kTimingInterval).count();
    pa_context_rttime_restart(pa_stream_get_context(player->stream_), event,
                              pa_rtclock_now() + static_cast<pa_usec_t>(interval));
}

void PCMPlayer::updateHeard() {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    // The position the sink was playing when the server took its newest timing answer: its read index less
    // the sink's latency. Nothing is added for the time since: a server or sink that is starved after it
    // answered has not played on, and the next answer tells. Before the sink has reached the stream's first
    // byte the position is below 0: nothing heard yet.
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->read_index_corrupt) return;
    auto playing = static_cast<std::int64_t>(pa_bytes_to_usec(
        static_cast<std::uint64_t>(std::max<std::int64_t>(timing->read_index, 0)), &kFormat));
    playing -= static_cast<std::int64_t>(timing->sink_usec);
    if (playing <= 0) return;
    const std::uint64_t position = pa_usec_to_bytes(static_cast<pa_usec_t>(playing), &kFormat);
    heard_ = std::max(heard_, soundFramesBefore(position));
    // Runs that ended before the playing position are never asked for again.
    while (runs_.size() > 1 && runs_[1].start <= position)
        runs_.pop_front();
}

void PCMPlayer::noteWritten(std::size_t bytes, bool sound) {
    if (runs_.empty() || runs_.back().sound != sound) {
        std::int64_t frames = 0;
        if (!runs_.empty()) frames = soundFramesBefore(written_);
        runs_.push_back(Run{written_, frames, sound});
    }
    written_ += bytes;
}

std::int64_t PCMPlayer::soundFramesBefore(std::uint64_t position) const {
    // The last run that starts before the position; runs_ is ordered by start.
    auto after = std::upper_bound(runs_.begin(), runs_.end(), position,
                                  [](std::uint64_t at, const Run& run) { return at < run.start; });
    if (after == runs_.begin()) return 0;
    const Run& run = *std::prev(after);
    if (!run.sound) return run.framesBefore;
    const std::uint64_t end = after == runs_.end() ? written_ : after->start;
    const std::uint64_t within = std::min(position, end) - run.start;
    return run.framesBefore + static_cast<std::int64_t>(within / kFrameBytes);
}

void PCMPlayer::refill() {
    if (!running_ || stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    std::size_t room = pa_stream_writable_size(stream_);
    if (room == static_cast<std::size_t>(-1)) return;
    while (room >= slack_ + kBufferBytes) {
        std::size_t written = 0;
        {
            std::lock_guard queue(queueMutex_);
            if (!chunks_.empty()) {
                const embedder::Bytes& front = chunks_.front();
                written = std::min(kBufferBytes, front.size() - frontOffset_);
                if (pa_stream_write(stream_, front.data() + frontOffset_, written, nullptr, 0,
                                    PA_SEEK_RELATIVE) < 0)
                    return;  // the stream is failing; its state callback says so
                frontOffset_ += written;
                if (frontOffset_ == front.size()) {
                    chunks_.pop_front();
                    frontOffset_ = 0;
                }
            }
        }
        if (written > 0) {
            handed_ += static_cast<std::int64_t>(written / kFrameBytes);
            noteWritten(written, true);
        } else {
            if (pa_stream_write(stream_, kSilence.data(), kSilence.size(), nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            written = kSilence.size();
            noteWritten(written, false);
        }
        room -= written;
    }
}

void PCMPlayer::onStreamState(pa_stream* stream, void* self) {
    auto* player = static_cast<PCMPlayer*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && player->running_.exchange(false)) {
        player->failure_ = PulseConnection::errorText(pa_stream_get_context(stream));
        printConsoleLine("PCMPlayer stream failed: " + *player->failure_);
    }
    player->pulse_->wake();
}

void PCMPlayer::onWritable(pa_stream*, std::size_t, void* self) {
    static_cast<PCMPlayer*>(self)->refill();
}

}  // namespace host
