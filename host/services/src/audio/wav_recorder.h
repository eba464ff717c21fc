#pragma once

#include <pulse/stream.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
// integer PCM, mono, 11,025 Hz (the server converts). The loop thread hands the captured samples to a capture
// thread of the recording, which appends them to the file and rewrites its header every time, so the file is
// complete at any moment.
//
// Threads: start, stop and progress run on the caller's thread, one call at a time (the platform thread).
// Hand-off loop thread -> capture thread through pending_ (handoffMutex_). Lock order: the connection's lock,
// then handoffMutex_.
class WavRecorder {
  public:
    static constexpr std::uint32_t kSampleRate = 11025;

    explicit WavRecorder(std::shared_ptr<PulseConnection> pulse);
    ~WavRecorder();  // stops a recording under way, leaving its file complete
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Ends a recording under way (its file complete), then records the input the server calls `input` (empty:
    // its default input) into path once the input delivers sound. The server's defaults stay as they are.
    // Nothing when it records; otherwise the reason, nothing records and no file is left behind.
    std::optional<std::string> start(const std::string& path, const std::string& input = {});
    // Stops recording; when it returns the capture thread has ended and the file is complete and closed.
    // Nothing happens when nothing records.
    void stop();
    // Milliseconds since the recording started; -1 when none runs or its input failed.
    std::int64_t progress() const;

  private:
    bool openStream(const std::string& input, std::string* error);
    void releaseStream();
    void capture();
    static void onStreamState(pa_stream* stream, void* self);
    static void onReadable(pa_stream* stream, std::size_t bytes, void* self);

    const std::shared_ptr<PulseConnection> pulse_;
    bool everStarted_ = false;         // caller's thread: the connection was used
    std::int64_t startMs_ = 0;         // caller's thread: steady-clock ms of the start, 0 when idle
    std::atomic<bool> failed_{false};  // the loop thread saw the input fail

    pa_stream* stream_ = nullptr;  // guarded by the connection's lock
    bool soundArrived_ = false;    // guarded by the connection's lock

    WavWriter writer_;  // the capture thread's while it runs, the caller's otherwise
    std::thread captureThread_;
    std::mutex handoffMutex_;
    std::condition_variable handoffReady_;
    embedder::Bytes pending_;  // guarded by handoffMutex_: captured, not yet written
    bool finishing_ = false;   // guarded by handoffMutex_: no more samples will come
};

}  // namespace host
