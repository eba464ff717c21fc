#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// Writes linear PCM into a RIFF/WAVE file: a 44-byte header (a "fmt " chunk of format 1 and a "data" chunk)
// followed by the samples. The header's sizes are rewritten after every append, so the file is a complete
// WAV of everything appended so far at any moment: a process killed while recording leaves a playable file.
// One thread at a time.
class WavWriter {
  public:
    struct Format {
        std::uint16_t channels = 1;
        std::uint32_t sampleRate = 11025;
        std::uint16_t bitsPerSample = 16;
    };

    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file (an existing one is replaced) and writes the header of an empty recording. The
    // system's reason when the file cannot be made.
    std::optional<std::string> open(const std::string& path, Format format);
    // Appends samples (whole frames) and rewrites the sizes. False, with the reason in error(), when the disk
    // refuses or the file would pass the 4 GiB that RIFF sizes can say; what was written before stays valid.
    bool append(const std::uint8_t* data, std::size_t size);
    // Cuts the samples back to their first `dataBytes` (nothing when there are no more), sizes included.
    // False, with the reason in error(), when the file refuses.
    bool cut(std::uint32_t dataBytes);
    // Pads odd data to an even length as RIFF asks, writes the final sizes and closes the file.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    std::uint32_t dataBytes() const { return dataBytes_; }
    const std::string& error() const { return error_; }

  private:
    bool writeSizes(std::uint32_t padding);

    int fd_ = -1;
    std::uint32_t dataBytes_ = 0;
    std::string error_;
};

}  // namespace host
