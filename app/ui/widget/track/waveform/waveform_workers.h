#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "embedder/lifetime.h"
#include "embedder/worker_thread.h"

namespace cutloom {

// What a reading's worker gets from its owner: the WAV file's path. It posts to the owner's port
// (WorkerContext::owner), the only other thing it shares.
struct ReadWavParam {
    std::string path;
};

// The worker threads that read waveform values, one per reading: each runs WaveformReading on its own reader
// and shares nothing with its owner but the messages it posts (lists of doubles, then "done" or
// {"error": text}). Qt-free.
//
// Made, used and destroyed on one thread with an event loop (the GUI thread), where the handlers run.
// Destroying the pool ends the running readings: each worker sees "exit" between values, and its handle's
// destructor waits for that short end; the handlers of those readings are not called.
class WaveformWorkers {
  public:
    struct Handlers {
        // Each batch, in order, on the owner's loop.
        std::function<void(std::vector<double> batch)> values;
        // Once, after the thread has ended: none when the file was read to its end, else the error.
        std::function<void(std::optional<std::string> error)> finished;
    };

    WaveformWorkers();
    ~WaveformWorkers();
    WaveformWorkers(const WaveformWorkers&) = delete;
    WaveformWorkers& operator=(const WaveformWorkers&) = delete;

    // Starts reading the WAV file; false when the thread could not start (no handler is called then).
    bool start(const std::string& wavPath, Handlers handlers);
    // Readings whose threads have not ended yet.
    std::size_t running() const { return workers_.size(); }

  private:
    std::map<std::uint64_t, std::unique_ptr<embedder::WorkerThread>> workers_;
    std::uint64_t nextId_ = 1;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom
