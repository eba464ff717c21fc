#pragma once

#include <pulse/mainloop-api.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/pulse_connection.h"
#include "embedder/value.h"

namespace host {

// Plays pushed chunks of interleaved signed 16-bit stereo samples at 44,100 Hz on the default output. The
// server's buffer holds four 20,480-byte buffers; each time one has played, the next is refilled from the
// front chunk (one chunk per buffer; a chunk longer than a buffer carries its rest into the next one), or
// with silence when nothing waits. Silence is never counted.
//
// Counters, in sample frames: `total` grows with every push; `handed` counts what was handed to the server
// since the last start (the refill rule's measure: up to four buffers and the sink's latency ahead of what is
// heard); `heard` is what the listener has heard since the last start: the playing position the server
// reported last, mapped back through the runs of pushed sound and silence written, so the cursor and the end
// of playback follow the sound itself. It is never an estimate beyond the server's word: a server that falls
// behind holds it back. While the stream plays, the loop thread asks the server for its timing every
// kTimingInterval, so the word is fresh whenever progress is read.
//
// Threads: every member runs on the caller's thread, one call at a time (the platform thread); the server's
// requests for more are answered on the connection's loop thread. Lock order: the connection's lock, then
// queueMutex_.
class PCMPlayer {
  public:
    static constexpr std::size_t kBufferBytes = 20480;
    static constexpr std::size_t kBuffersInFlight = 4;
    static constexpr std::size_t kFrameBytes = 4;  // two channels of 16 bits
    static constexpr std::uint32_t kSampleRate = 44100;

    explicit PCMPlayer(std::shared_ptr<PulseConnection> pulse);
    ~PCMPlayer();  // stops playback quietly
    PCMPlayer(const PCMPlayer&) = delete;
    PCMPlayer& operator=(const PCMPlayer&) = delete;

    // Connects a playback stream, primes the four buffers and starts playing. False while running, and when
    // the server does not answer or refuses the stream (the player stays idle and may be started again).
    bool start();
    // Stops playback and drops the chunks that wait; idle afterwards.
    void stop();
    // stop(), for a player that is being let go.
    void destroy();

    // Queues one chunk behind the others; a trailing part of a frame is not played.
    void enqueuePCMData(const embedder::Bytes& chunk);
    // Frames of pushed chunks heard since the last start: the stream's playing position in the server's
    // newest timing answer (its read index less the sink's latency, as of the moment it answered), mapped
    // back through what was written. Never waits for the server (the platform thread carries the decoders'
    // answers too). Never goes back; after a stop or a failure, what was heard until then.
    std::int64_t getProgressSamples();
    // Frames pushed and not yet handed to the server.
    std::int64_t getBufferSamples();
    // Why the stream failed while playing (the server went away), until the next start or stop.
    std::optional<std::string> failure() const;

    // How often the loop thread asks the server for the stream's timing while it plays: the age of the
    // position getProgressSamples() answers on an idle machine, well within the playback clock's 30 ms tick.
    static constexpr std::chrono::milliseconds kTimingInterval{10};

  private:
    // A stretch of the stream's bytes written as one kind: pushed sound or silence.
    struct Run {
        std::uint64_t start = 0;        // stream bytes written before it since the start
        std::int64_t framesBefore = 0;  // frames of pushed sound written before it
        bool sound = false;
    };

    bool openStream(std::string* error);
    bool startPlaying(std::string* error);
    void releaseStream();
    // Loop thread (or a locked caller): fills every buffer the server has room for.
    void refill();
    // Lock held: notes `bytes` more written to the stream, of pushed sound or of silence.
    void noteWritten(std::size_t bytes, bool sound);
    // Lock held: the frames of pushed sound among the stream's first `position` bytes.
    std::int64_t soundFramesBefore(std::uint64_t position) const;
    // Lock held, caller's thread: raises heard_ to the playing position. Nothing without a stream.
    void updateHeard();
    // Lock held: asks the server for the stream's timing, unless a question is under way.
    void askTiming();
    // Lock held: the timer that asks for the timing every kTimingInterval while the stream is ready.
    void armTimingTimer();
    static void onStreamState(pa_stream* stream, void* self);
    static void onTimingTimer(pa_mainloop_api* api, pa_time_event* event, const timeval* due, void* self);
    static void onWritable(pa_stream* stream, std::size_t bytes, void* self);

    const std::shared_ptr<PulseConnection> pulse_;
    bool everStarted_ = false;  // caller's thread: the connection was used

    pa_stream* stream_ = nullptr;  // guarded by the connection's lock
    std::size_t slack_ = 0;        // guarded by the connection's lock: server buffer beyond the four buffers
    std::deque<Run> runs_;         // guarded by the connection's lock: what was written since the start
    std::uint64_t written_ = 0;    // guarded by the connection's lock: stream bytes written since the start
    std::optional<std::string> failure_;    // guarded by the connection's lock
    pa_operation* timingAsked_ = nullptr;   // guarded by the connection's lock: the timing question under way
    pa_time_event* timingTimer_ = nullptr;  // guarded by the connection's lock: asks the next question

    // Shared by the caller's thread and the loop thread.
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> handed_{0};

    // Caller's thread only.
    std::int64_t total_ = 0;
    std::int64_t heard_ = 0;

    std::mutex queueMutex_;
    std::deque<embedder::Bytes> chunks_;  // guarded by queueMutex_
    std::size_t frontOffset_ = 0;         // guarded by queueMutex_: bytes of the front chunk already handed
};

}  // namespace host
