#include "audio/wav_recorder.h"

#include <pulse/operation.h>
#include <pulse/timeval.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/console_line.h"

namespace host {

namespace {

constexpr pa_sample_spec kFormat{PA_SAMPLE_S16LE, WavRecorder::kSampleRate, 1};
// The server hands samples over about ten times a second, so the file trails the input by that much.
constexpr pa_usec_t kFragmentUsec = 100'000;

constexpr std::size_t kSampleBytes = 2;

// Bytes of the samples that cover a span at the recording's rate.
std::uint64_t bytesOf(WavRecorder::Clock::duration span) {
    const double seconds = std::chrono::duration<double>(span).count();
    return static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * WavRecorder::kSampleRate)) *
           kSampleBytes;
}

}  // namespace

WavRecorder::WavRecorder(std::shared_ptr<PulseConnection> pulse) : pulse_(std::move(pulse)) {}

WavRecorder::~WavRecorder() {
    stop();
}

std::optional<std::string> WavRecorder::start(const std::string& path, const std::string& input,
                                              std::optional<Clock::time_point> from) {
    stop();
    everStarted_ = true;
    const Clock::time_point now = Clock::now();
    from_ = from && *from <= now && now - *from <= kMomentReach ? *from : now;
    std::string error;
    bool serverAnswers = false;
    {
        PulseConnection::Lock lock(*pulse_);
        serverAnswers = pulse_->readyContext(&error) != nullptr;
    }
    // The file is made outside the connection's lock: a slow disk never holds up playback.
    std::optional<std::string> refused;
    if (serverAnswers) refused = writer_.open(path, {1, kSampleRate, 16});
    if (serverAnswers && !refused) {
        PulseConnection::Lock lock(*pulse_);
        if (openStream(input, &error)) {
            // Where the stream's first sample lies from the start moment: silence before it, or its samples
            // before the start moment dropped. Without the server's timing, the file starts with it.
            const Clock::time_point first = firstSampleMoment().value_or(from_);
            lead_ = first > from_ ? bytesOf(first - from_) : 0;
            skip_ = first < from_ ? bytesOf(from_ - first) : 0;
            reported_ = false;
            {
                std::lock_guard handoff(handoffMutex_);
                limit_ = std::numeric_limits<std::uint64_t>::max();
                filed_ = 0;
                stalled_ = false;
            }
            failed_ = false;
            captureThread_ = std::thread([this] { capture(); });
            recording_ = true;
            return std::nullopt;
        }
        releaseStream();
    }
    if (refused) error = *refused;
    // Nothing records: no file is left behind.
    if (writer_.isOpen()) {
        writer_.close();
        unlink(path.c_str());
    }
    std::lock_guard handoff(handoffMutex_);
    pending_.clear();
    printConsoleLine("ERROR: " + error);
    return error;
}

bool WavRecorder::openStream(const std::string& input, std::string* error) {
    pa_context* context = pulse_->readyContext(error);
    if (context == nullptr) return false;
    const PulseConnection::ContextRef held(context);
    stream_ = pa_stream_new(context, "Cutloom recording", &kFormat, nullptr);
    if (stream_ == nullptr) {
        *error = PulseConnection::errorText(context);
        return false;
    }
    soundArrived_ = false;
    pa_stream_set_state_callback(stream_, &WavRecorder::onStreamState, this);
    pa_stream_set_read_callback(stream_, &WavRecorder::onReadable, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &kFormat));
    // The chosen input by name, without making it the desktop's default; no name: the default input.
    const char* device = input.empty() ? nullptr : input.c_str();
    if (pa_stream_connect_record(stream_, device, &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
        *error = PulseConnection::errorText(context);
        return false;
    }
    // Started means sound arrived: a stream that connects but delivers nothing records nothing.
    pulse_->waitUntil([this] { return soundArrived_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); });
    if (soundArrived_ && pa_stream_get_state(stream_) == PA_STREAM_READY) return true;
    *error = PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))
                 ? std::string("the input delivered no sound in time")
                 : PulseConnection::errorText(context);
    return false;
}

std::optional<WavRecorder::Clock::time_point> WavRecorder::firstSampleMoment() {
    const PulseConnection::StreamAnswer answer =
        pulse_->askStream(stream_, [this](pa_stream_success_cb_t callback, void* data) {
            return pa_stream_update_timing_info(stream_, callback, data);
        });
    const pa_timing_info* timing = answer.accepted ? pa_stream_get_timing_info(stream_) : nullptr;
    if (timing == nullptr || timing->write_index_corrupt) return std::nullopt;
    // The stream's position being captured when the server answered: what it has written into the stream,
    // plus what the input holds captured and not yet handed on, less (for a monitor) what its sink has
    // rendered and not yet played.
    const auto written = static_cast<std::int64_t>(pa_bytes_to_usec(
        static_cast<std::uint64_t>(std::max<std::int64_t>(timing->write_index, 0)), &kFormat));
    const std::int64_t captured = written + static_cast<std::int64_t>(timing->source_usec) -
                                  static_cast<std::int64_t>(timing->sink_usec);
    // The answer's moment on the steady clock: its timestamp is the server's wall clock.
    const auto age = static_cast<std::int64_t>(pa_timeval_age(&timing->timestamp));
    return Clock::now() - std::chrono::microseconds(age + std::max<std::int64_t>(captured, 0));
}

void WavRecorder::releaseStream() {
    if (stream_ == nullptr) return;
    // Without callbacks first: nothing reaches the hand-off once the stream is gone.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void WavRecorder::stop(std::optional<Clock::time_point> until) {
    if (captureThread_.joinable()) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point end = std::clamp(until.value_or(now), from_, now);
        const std::uint64_t wanted = bytesOf(end - from_);
        // The file ends at the stop moment: what comes after it is not kept, and what the input has yet to
        // deliver up to it is waited for (a loaded machine's input delivers late).
        std::unique_lock handoff(handoffMutex_);
        limit_ = wanted;
        if (!filedMore_.wait_until(handoff, now + kCatchUpLimit,
                                   [&] { return filed_ >= wanted || stalled_ || failed_; }))
            printConsoleLine("audioRecorderStop: the input delivered " +
                             std::to_string(filed_ / kSampleBytes) + " of " +
                             std::to_string(wanted / kSampleBytes) + " samples in time");
    }
    if (everStarted_) {
        PulseConnection::Lock lock(*pulse_);
        releaseStream();
    }
    if (captureThread_.joinable()) {
        {
            std::lock_guard handoff(handoffMutex_);
            finishing_ = true;
        }
        handoffReady_.notify_one();
        captureThread_.join();  // it writes what was captured and closes the file
        std::lock_guard handoff(handoffMutex_);
        finishing_ = false;
        pending_.clear();
    }
    recording_ = false;
    failed_ = false;
}

std::int64_t WavRecorder::progress() const {
    if (!recording_ || failed_) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from_).count();
}

void WavRecorder::capture() {
    if (lead_ > 0) {
        const embedder::Bytes silence(lead_, 0);
        file(silence.data(), silence.size());
    }
    embedder::Bytes batch;
    for (;;) {
        bool last = false;
        {
            std::unique_lock handoff(handoffMutex_);
            handoffReady_.wait(handoff, [this] { return !pending_.empty() || finishing_; });
            batch.swap(pending_);  // pending_ keeps the emptied buffer's room for the next samples
            last = finishing_;
        }
        const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, batch.size()));
        skip_ -= dropped;
        if (batch.size() > dropped) file(batch.data() + dropped, batch.size() - dropped);
        batch.clear();
        if (last) break;
    }
    // A stop handled after its moment finds samples of the time since in the file: they go.
    std::uint64_t limit = 0;
    {
        std::lock_guard handoff(handoffMutex_);
        limit = limit_;
    }
    if (writer_.dataBytes() > limit && !writer_.cut(static_cast<std::uint32_t>(limit)))
        printConsoleLine("audioRecorderEncodeErrorDidOccur: " + writer_.error());
    writer_.close();
}

void WavRecorder::file(const std::uint8_t* data, std::size_t size) {
    std::uint64_t room = 0;
    {
        std::lock_guard handoff(handoffMutex_);
        room = limit_ - std::min(limit_, filed_);
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
    if (size == 0) return;
    const bool written = writer_.append(data, size);
    {
        // Capture thread -> caller's thread: a stop waits for the file to reach its end.
        std::lock_guard handoff(handoffMutex_);
        if (written)
            filed_ += size;
        else
            stalled_ = true;
    }
    filedMore_.notify_all();
    if (!written && !reported_) {
        // The file keeps what was written; the recording itself goes on until it is stopped.
        printConsoleLine("audioRecorderEncodeErrorDidOccur: " + writer_.error());
        reported_ = true;
    }
}

void WavRecorder::onStreamState(pa_stream* stream, void* self) {
    auto* recorder = static_cast<WavRecorder*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && !recorder->failed_.exchange(true)) {
        printConsoleLine("audioRecorderEncodeErrorDidOccur: " +
                         PulseConnection::errorText(pa_stream_get_context(stream)));
        // Loop thread -> caller's thread: a stop waiting for the input's sound waits no more.
        { std::lock_guard handoff(recorder->handoffMutex_); }
        recorder->filedMore_.notify_all();
    }
    recorder->pulse_->wake();
}

void WavRecorder::onReadable(pa_stream* stream, std::size_t, void* self) {
    auto* recorder = static_cast<WavRecorder*>(self);
    bool arrived = false;
    for (;;) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) break;
        {
            // Loop thread -> capture thread.
            std::lock_guard handoff(recorder->handoffMutex_);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            if (bytes != nullptr)
                recorder->pending_.insert(recorder->pending_.end(), bytes, bytes + size);
            else
                recorder->pending_.resize(recorder->pending_.size() + size, 0);  // a gap: silence keeps time
        }
        pa_stream_drop(stream);
        arrived = true;
    }
    if (!arrived) return;
    recorder->soundArrived_ = true;
    recorder->handoffReady_.notify_one();
    recorder->pulse_->wake();
}

}  // namespace host
