#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cutloom {

class WavReader;

// The reading of one WAV file's values on a waveform worker thread: its own reader, one value per
// sampleRate / 25 frames, posted in batches. Qt-free; it shares nothing with the thread that started it.
class WaveformReading {
  public:
    // Values travel in batches of this many (8 minutes of audio).
    static constexpr std::size_t kBatchValues = 12'000;

    using BatchSink = std::function<void(std::vector<double> batch)>;

    // Opens the file. std::runtime_error as WavReader::open and WavReader::layout raise them.
    explicit WaveformReading(const std::string& wavPath);
    ~WaveformReading();
    WaveformReading(const WaveformReading&) = delete;
    WaveformReading& operator=(const WaveformReading&) = delete;

    // Reads up to count more values, handing each full batch to sink; at the end of the file it hands over
    // the last non-empty batch and answers false. A worker steps in slices, so it can see "exit" in between.
    bool step(std::size_t count, const BatchSink& sink);

    // The whole file at once.
    static void run(const std::string& wavPath, const BatchSink& sink);

  private:
    std::unique_ptr<WavReader> reader_;
    std::int64_t frames_ = 0;
    std::int64_t step_ = 1;
    std::int64_t nextFrame_ = 0;
    std::vector<double> batch_;
};

}  // namespace cutloom
