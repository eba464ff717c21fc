#pragma once

// The null sink's monitor as the sound tests hear it: recorded in this process through the sound server's
// client library, with the server's own word, every 10 ms, on which of the recorded frames the sink is
// playing. What was heard when comes from the server's accounting of the sink (its read position less its
// latency), not from when a loaded machine got round to handing the samples over.
#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace soundtest {

using Clock = std::chrono::steady_clock;

class SinkMonitor {
  public:
    static constexpr double kRate = 44100;

    // The server's word at one moment: the sink was playing monitor frame `frame` (counted from the
    // recording's first) at `moment`, when the server answered; the word reached this process at `received`.
    struct Word {
        Clock::time_point moment;
        double frame = 0;
        Clock::time_point received;
    };

    // Starts recording `source` (a monitor) of the server at `address`.
    SinkMonitor(const std::string& address, const std::string& source) : source_(source) {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) return;
        pa_threaded_mainloop_lock(loop_);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Cutloom sound test");
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, &SinkMonitor::onContextState, this);
            pa_context_connect(context_, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
        }
        pa_threaded_mainloop_unlock(loop_);
    }
    ~SinkMonitor() {
        stop();
        if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
    }
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    // Whether it records: sound arrives and the server has given its word.
    bool recording() const {
        std::lock_guard lock(mutex_);
        return samples_.size() > 2 * 4410 && !words_.empty();
    }
    // Whether the recording holds all the sink played until `moment`: the server has spoken of a later
    // moment, and the frames it was playing then have arrived.
    bool heardUntil(Clock::time_point moment) const {
        std::lock_guard lock(mutex_);
        return !words_.empty() && words_.back().moment >= moment &&
               static_cast<double>(samples_.size() / 2) >= words_.back().frame;
    }
    // Ends the recording; afterwards samples() and words() stay as they are.
    void stop() {
        if (loop_ == nullptr || stopped_) return;
        stopped_ = true;
        pa_threaded_mainloop_lock(loop_);
        if (timer_ != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(std::exchange(timer_, nullptr));
        if (asked_ != nullptr) {
            pa_operation_cancel(asked_);
            pa_operation_unref(std::exchange(asked_, nullptr));
        }
        if (stream_ != nullptr) {
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(std::exchange(stream_, nullptr));
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(std::exchange(context_, nullptr));
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
    }

    // Interleaved 16-bit stereo at 44,100 Hz.
    std::vector<std::int16_t> samples() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<Word> words() const {
        std::lock_guard lock(mutex_);
        return words_;
    }
    // The stretches of frames [first, end) the server left out of the recording (filled with silence).
    std::vector<std::pair<std::size_t, std::size_t>> holes() const {
        std::lock_guard lock(mutex_);
        return holes_;
    }

    // The frame the sink was playing at a moment: between the server's words around it, linearly; past the
    // last one, moved on at the real rate. None before the first word.
    std::optional<double> frameHeardAt(Clock::time_point moment) const {
        std::lock_guard lock(mutex_);
        const auto after = std::find_if(words_.begin(), words_.end(),
                                        [&](const Word& word) { return word.moment > moment; });
        if (after == words_.begin()) return std::nullopt;
        const Word& before = *std::prev(after);
        const double since = seconds(moment - before.moment);
        if (after == words_.end()) return before.frame + since * kRate;
        const double span = seconds(after->moment - before.moment);
        return before.frame + (after->frame - before.frame) * (span > 0 ? since / span : 0);
    }
    // At most how far the sink had played by a moment: the frame of the server's first word at or after it
    // (what the sink plays only grows). None when no word came after it.
    std::optional<double> frameHeardBy(Clock::time_point moment) const {
        std::lock_guard lock(mutex_);
        const auto at = std::find_if(words_.begin(), words_.end(),
                                     [&](const Word& word) { return word.moment >= moment; });
        if (at == words_.end()) return std::nullopt;
        return at->frame;
    }
    // How old the newest word this process had received by a moment was then; none before the first.
    std::optional<Clock::duration> wordAgeAt(Clock::time_point moment) const {
        std::lock_guard lock(mutex_);
        std::optional<Clock::time_point> newest;
        for (const Word& word : words_)
            if (word.received <= moment && (!newest || word.moment > *newest)) newest = word.moment;
        if (!newest) return std::nullopt;
        return moment - *newest;
    }

  private:
    static double seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

    // Loop thread, from here on (the loop's lock held).
    static void onContextState(pa_context* context, void* self) {
        auto* monitor = static_cast<SinkMonitor*>(self);
        if (pa_context_get_state(context) != PA_CONTEXT_READY || monitor->stream_ != nullptr) return;
        static constexpr pa_sample_spec kFormat{PA_SAMPLE_S16LE, 44100, 2};
        monitor->stream_ = pa_stream_new(context, "Cutloom sound test monitor", &kFormat, nullptr);
        if (monitor->stream_ == nullptr) return;
        pa_stream_set_read_callback(monitor->stream_, &SinkMonitor::onReadable, self);
        // 20 ms blocks: the null sink then renders little ahead of what it plays.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &kFormat));
        pa_stream_connect_record(monitor->stream_, monitor->source_.c_str(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY);
        monitor->timer_ =
            pa_context_rttime_new(context, pa_rtclock_now() + 10'000, &SinkMonitor::onTimer, self);
    }
    static void onReadable(pa_stream* stream, std::size_t, void* self) {
        auto* monitor = static_cast<SinkMonitor*>(self);
        for (;;) {
            const void* data = nullptr;
            std::size_t size = 0;
            if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) break;
            {
                std::lock_guard lock(monitor->mutex_);
                const auto* samples = static_cast<const std::int16_t*>(data);
                if (samples != nullptr)
                    monitor->samples_.insert(monitor->samples_.end(), samples, samples + size / 2);
                else {
                    // A hole keeps time; it is the recording's, not the sink's: listeners leave it out.
                    const std::size_t first = monitor->samples_.size() / 2;
                    monitor->samples_.resize(monitor->samples_.size() + size / 2, 0);
                    monitor->holes_.emplace_back(first, monitor->samples_.size() / 2);
                }
            }
            pa_stream_drop(stream);
        }
    }
    // Every 10 ms, the server is asked which frame it is playing, one question at a time.
    static void onTimer(pa_mainloop_api*, pa_time_event* event, const timeval*, void* self) {
        auto* monitor = static_cast<SinkMonitor*>(self);
        if (monitor->asked_ == nullptr && monitor->stream_ != nullptr &&
            pa_stream_get_state(monitor->stream_) == PA_STREAM_READY)
            monitor->asked_ = pa_stream_update_timing_info(monitor->stream_, &SinkMonitor::onTiming, self);
        pa_context_rttime_restart(monitor->context_, event, pa_rtclock_now() + 10'000);
    }
    static void onTiming(pa_stream* stream, int success, void* self) {
        auto* monitor = static_cast<SinkMonitor*>(self);
        if (monitor->asked_ != nullptr) pa_operation_unref(std::exchange(monitor->asked_, nullptr));
        const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
        if (timing == nullptr || timing->write_index_corrupt) return;
        // The frame being played when the server answered: what it wrote into the stream and what the
        // monitor still holds, less what the sink has rendered and not yet played.
        const double written = static_cast<double>(std::max<std::int64_t>(timing->write_index, 0)) / 4;
        const double held =
            (static_cast<double>(timing->source_usec) - static_cast<double>(timing->sink_usec)) * kRate / 1e6;
        const Clock::time_point now = Clock::now();
        const Word word{now - std::chrono::microseconds(pa_timeval_age(&timing->timestamp)), written + held,
                        now};
        std::lock_guard lock(monitor->mutex_);
        monitor->words_.push_back(word);
    }

    const std::string source_;
    pa_threaded_mainloop* loop_ = nullptr;
    bool stopped_ = false;
    // The loop's lock guards these.
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* timer_ = nullptr;
    pa_operation* asked_ = nullptr;

    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;                       // guarded by mutex_
    std::vector<Word> words_;                                 // guarded by mutex_: in the order they came
    std::vector<std::pair<std::size_t, std::size_t>> holes_;  // guarded by mutex_
};

}  // namespace soundtest
