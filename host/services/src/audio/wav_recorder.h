#pragma once

#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/pulse_connection.h"
#include "audio/wav_writer.h"
#include "embedder/value.h"

namespace host {

// Records one input of the server (by its name, or the server's default input) into a WAV file: 16-bit
// integer PCM, mono, 11,025 Hz (the server converts).
//
// The file holds the input's sound from the recording's start moment to its stop moment (moments of the
// steady clock, normally the user's two presses), each sample placed where the stream's own timing says it
// was captured: what the input captured before the start moment is dropped (an input hands a new stream the
// rest of the block it is filling), the time before its first sample is silence, and a stop waits for the
// input to deliver its sound up to the stop moment and keeps nothing after it. So the file lasts from start
// to stop, however late a busy machine gets round to starting or stopping the stream.
//
// The loop thread hands the captured samples to a capture thread of the recording, which appends them to the
// file and rewrites its header every time, so the file is complete at any moment.
//
// Threads: start, stop and progress run on the caller's thread, one call at a time (the platform thread).
// Hand-off loop thread -> capture thread through pending_, capture thread -> caller's thread through filed_
// (both under handoffMutex_). Lock order: the connection's lock, then handoffMutex_.
class WavRecorder {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint32_t kSampleRate = 11025;
    // How long a stop waits, past its call, for the input to deliver the sound up to the stop moment.
    static constexpr std::chrono::milliseconds kCatchUpLimit{2000};
    // How long before its call a start moment may lie; an earlier one, or one in the future, is the call's
    // own moment.
    static constexpr std::chrono::milliseconds kMomentReach{10000};

    explicit WavRecorder(std::shared_ptr<PulseConnection> pulse);
    ~WavRecorder();  // stops a recording under way, leaving its file complete
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Ends a recording under way (its file complete), then records the input the server calls `input` (empty:
    // its default input) into path from the moment `from` on (none: now), once the input delivers sound. The
    // server's defaults stay as they are. Nothing when it records; otherwise the reason, nothing records and
    // no file is left behind.
    std::optional<std::string> start(const std::string& path, const std::string& input = {},
                                     std::optional<Clock::time_point> from = std::nullopt);
    // Ends the recording at the moment `until` (none: now; held between the start moment and now). When it
    // returns the capture thread has ended and the file is complete and closed. Nothing happens when nothing
    // records.
    void stop(std::optional<Clock::time_point> until = std::nullopt);
    // Milliseconds from the start moment to now, the length the file has when the recording stops now; -1
    // when none runs or its input failed.
    std::int64_t progress() const;

  private:
    bool openStream(const std::string& input, std::string* error);
    // Lock held, the stream delivering: the moment the stream's first sample was captured, from a timing
    // answer of the server; none when it gives none.
    std::optional<Clock::time_point> firstSampleMoment();
    void releaseStream();
    void capture();
    // Capture thread: appends as much of the samples as the stop leaves room for.
    void file(const std::uint8_t* data, std::size_t size);
    static void onStreamState(pa_stream* stream, void* self);
    static void onReadable(pa_stream* stream, std::size_t bytes, void* self);

    const std::shared_ptr<PulseConnection> pulse_;
    bool everStarted_ = false;         // caller's thread: the connection was used
    bool recording_ = false;           // caller's thread
    Clock::time_point from_;           // caller's thread: the start moment of the recording under way
    std::atomic<bool> failed_{false};  // the loop thread saw the input fail

    pa_stream* stream_ = nullptr;  // guarded by the connection's lock
    bool soundArrived_ = false;    // guarded by the connection's lock

    WavWriter writer_;  // the capture thread's while it runs, the caller's otherwise
    std::thread captureThread_;
    // The capture thread's own, set before it starts: silence before the stream's first sample, and the
    // stream's bytes captured before the start moment.
    std::size_t lead_ = 0;
    std::uint64_t skip_ = 0;
    bool reported_ = false;  // capture thread: a write failure was printed

    std::mutex handoffMutex_;
    std::condition_variable handoffReady_;  // loop thread -> capture thread
    std::condition_variable filedMore_;     // capture thread or loop thread -> caller's thread (stop)
    embedder::Bytes pending_;               // guarded by handoffMutex_: captured, not yet written
    bool finishing_ = false;                // guarded by handoffMutex_: no more samples will come
    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();  // guarded by handoffMutex_: bytes
                                                                       // the file may hold
    std::uint64_t filed_ = 0;  // guarded by handoffMutex_: sample bytes in the file
    bool stalled_ = false;     // guarded by handoffMutex_: the file takes no more (the disk refused)
};

}  // namespace host
