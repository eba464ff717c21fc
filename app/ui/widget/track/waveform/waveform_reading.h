#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cutloom {

// The body of a waveform worker thread: it opens its own reader on the WAV file and yields one value per
// sampleRate / 25 frames, in batches. Qt-free, and shares nothing with the thread that started it.
class WaveformReading {
  public:
    // Values travel in batches of this many (8 minutes of audio).
    static constexpr std::size_t kBatchValues = 12'000;

    using BatchSink = std::function<void(std::vector<double> batch)>;
    using StopCheck = std::function<bool()>;

    // Reads the whole file: full batches to sink as they fill, then the last non-empty one. Ends early,
    // having posted what it had, once stopRequested answers true (checked between batches' values now and
    // then). std::runtime_error as WavReader::open and WavReader::layout raise them.
    static void run(const std::string& wavPath, const BatchSink& sink, const StopCheck& stopRequested);
};

}  // namespace cutloom
