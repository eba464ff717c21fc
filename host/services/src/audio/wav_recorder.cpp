#include "audio/wav_recorder.h"

#include <unistd.h>

#include <chrono>

#include "host/console_line.h"

namespace host {

namespace {

constexpr pa_sample_spec kFormat{PA_SAMPLE_S16LE, WavRecorder::kSampleRate, 1};
// The server hands samples over about ten times a second, so the file trails the input by that much.
constexpr pa_usec_t kFragmentUsec = 100'000;

std::int64_t nowMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

WavRecorder::WavRecorder(std::shared_ptr<PulseConnection> pulse) : pulse_(std::move(pulse)) {}

WavRecorder::~WavRecorder() {
    stop();
}

std::optional<std::string> WavRecorder::start(const std::string& path, const std::string& input) {
    stop();
    everStarted_ = true;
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
            failed_ = false;
            captureThread_ = std::thread([this] { capture(); });
            startMs_ = nowMs();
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

void WavRecorder::releaseStream() {
    if (stream_ == nullptr) return;
    // Without callbacks first: nothing reaches the hand-off once the stream is gone.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void WavRecorder::stop() {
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
    startMs_ = 0;
    failed_ = false;
}

std::int64_t WavRecorder::progress() const {
    if (startMs_ < 1 || failed_) return -1;
    return nowMs() - startMs_;
}

void WavRecorder::capture() {
    embedder::Bytes batch;
    bool reported = false;
    for (;;) {
        bool last = false;
        {
            std::unique_lock handoff(handoffMutex_);
            handoffReady_.wait(handoff, [this] { return !pending_.empty() || finishing_; });
            batch.swap(pending_);  // pending_ keeps the emptied buffer's room for the next samples
            last = finishing_;
        }
        if (!batch.empty() && !writer_.append(batch.data(), batch.size()) && !reported) {
            // The file keeps what was written; the recording itself goes on until it is stopped.
            printConsoleLine("audioRecorderEncodeErrorDidOccur: " + writer_.error());
            reported = true;
        }
        batch.clear();
        if (last) break;
    }
    writer_.close();
}

void WavRecorder::onStreamState(pa_stream* stream, void* self) {
    auto* recorder = static_cast<WavRecorder*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && !recorder->failed_.exchange(true))
        printConsoleLine("audioRecorderEncodeErrorDidOccur: " +
                         PulseConnection::errorText(pa_stream_get_context(stream)));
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
