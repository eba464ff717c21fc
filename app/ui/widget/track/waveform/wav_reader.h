#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace cutloom {

enum class WavFormat { unknown, int16, float32 };

// Reads the 16-bit samples of a WAV file for the waveform. Qt-free; one reader per read of a file, used on
// one thread (the GUI thread reads the header, each worker opens its own).
//
// The header is taken from the first 44 bytes, then the chunks are scanned from byte 12 for "data". Chunks
// honour RIFF padding (an odd size is followed by a pad byte), and a data size reaching past the file's end
// is cut at the end, so a hostile header cannot make the reader's users size billions of values.
class WavReader {
  public:
    // The text of the error for a file without "RIFF" at 0 and "WAVE" at 8.
    static constexpr const char* kNotWav = "非标准的 WAV 文件";

    explicit WavReader(std::string path);

    // Reads the header and finds the data chunk. std::runtime_error: kNotWav, or the file cannot be read.
    void open();
    // Up to count frames' worth of samples (count x 2 bytes) from the frame firstFrame on, fewer at the end
    // of the data; none for formats other than int16, with no channels, or at or past the end of the data.
    std::optional<std::vector<std::uint8_t>> readSamples(std::int64_t count, std::int64_t firstFrame);
    void close();

    // What the waveform's sizes follow from. Frames are counted as 16-bit samples whatever the format.
    struct Layout {
        std::int64_t frames = 0;      // (dataSize / channels) / 2
        std::int64_t durationMs = 0;  // frames x 1000 / sampleRate
        std::int64_t step = 0;        // frames per value: sampleRate / 25
        std::int64_t values = 0;      // ceil(frames / step): what the worker yields
    };
    // std::runtime_error for 0 channels or a sample rate below 25 (which would divide by zero).
    Layout layout() const;

    const std::string& path() const { return path_; }
    std::int64_t dataOffset() const { return dataOffset_; }
    std::int64_t dataSize() const { return dataSize_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    WavFormat format() const { return format_; }

  private:
    std::string path_;
    std::ifstream file_;
    std::int64_t dataOffset_ = 44;
    std::int64_t dataSize_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    WavFormat format_ = WavFormat::unknown;
};

}  // namespace cutloom
