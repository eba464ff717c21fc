/*
 * Takes the format fields from the fixed WAV header, finds the range of the data chunk, then hands
 * out raw bytes by frame position. open() has to run first: it fills the format, rate, channel
 * count and data range that readSamples() and layout() work from, and layout() throws on the zeros
 * they start with. All reads go through one stream, whose position and error state carry over from
 * one call to the next.
 */
#include "ui/widget/track/waveform/wav_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace cutloom {
namespace {

// Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t le32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint16_t le16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

}  // namespace

WavReader::WavReader(std::string path) : path_(std::move(path)) {}

void WavReader::open() {
    file_.open(path_, std::ios::binary);
    if (!file_) throw std::runtime_error("cannot open WAV file: " + path_);
    file_.seekg(0, std::ios::end);
    const std::int64_t fileSize = file_.tellg();
    file_.seekg(0);

    std::array<std::uint8_t, 44> header{};
    file_.read(reinterpret_cast<char*>(header.data()), header.size());
    const std::int64_t got = file_.gcount();
    // A file shorter than 44 bytes sets the fail bit, and the seeks below would then do nothing.
    file_.clear();
    if (got < 12 || std::memcmp(header.data(), "RIFF", 4) != 0 ||
        std::memcmp(header.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(kNotWav);
    // A header cut short leaves the missing fields 0 (no channels: layout() refuses it).
    const int audioFormat = le16(header.data() + 20);
    channels_ = le16(header.data() + 22);
    sampleRate_ = static_cast<int>(std::min<std::uint32_t>(le32(header.data() + 24), 0x7fffffff));
    const int bits = le16(header.data() + 34);
    format_ = audioFormat == 1 && bits == 16   ? WavFormat::int16
              : audioFormat == 3 && bits == 32 ? WavFormat::float32
                                               : WavFormat::unknown;

    for (std::int64_t at = 12; at + 8 <= fileSize;) {
        std::array<std::uint8_t, 8> chunk{};
        file_.seekg(at);
        file_.read(reinterpret_cast<char*>(chunk.data()), chunk.size());
        if (file_.gcount() != 8) throw std::runtime_error("cannot read WAV file: " + path_);
        const std::int64_t size = le32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "data", 4) == 0) {
            dataOffset_ = at + 8;
            dataSize_ = std::min(size, fileSize - dataOffset_);
            break;
        }
        // Kept in 64 bits, so a size near 4 GB cannot wrap the position back. A chunk of size 5
        // advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    file_.clear();
}

std::optional<std::vector<std::uint8_t>> WavReader::readSamples(std::int64_t count, std::int64_t firstFrame) {
    if (format_ != WavFormat::int16 || channels_ <= 0 || count <= 0 || firstFrame < 0 || !file_.is_open())
        return std::nullopt;
    // With data at 44, frame 100 of a stereo file starts at 44 + 100 * 2 * 2 = 444.
    const std::int64_t position = dataOffset_ + firstFrame * 2 * channels_;
    const std::int64_t end = dataOffset_ + dataSize_;
    if (position >= end) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(count * 2, end - position)));
    file_.seekg(position);
    file_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read keeps just the bytes that arrived, so no zero filling passes for silence.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
    file_.clear();
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

void WavReader::close() {
    file_.close();
}

WavReader::Layout WavReader::layout() const {
    if (channels_ <= 0) throw std::runtime_error("WAV file without channels: " + path_);
    if (sampleRate_ < 25) throw std::runtime_error("WAV sample rate below 25 Hz: " + path_);
    Layout layout;
    layout.frames = dataSize_ / channels_ / 2;
    // Multiplied before dividing: 4000 frames at 44100 Hz give 90 ms, where dividing first would
    // give 0.
    layout.durationMs = layout.frames * 1000 / sampleRate_;
    layout.step = sampleRate_ / 25;
    // Rounded up so a partial last step gets a value: 4000 frames in steps of 1764 give 3.
    layout.values = (layout.frames + layout.step - 1) / layout.step;
    return layout;
}

}  // namespace cutloom
