#include "audio/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace host {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr off_t kRiffSizeOffset = 4;
constexpr off_t kDataSizeOffset = 40;
// The RIFF size counts everything after its own field: 36 header bytes, then the data.
constexpr std::uint32_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36 - 1;

void putU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Writes everything at the offset, or at the end when there is none; errno says why it could not.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size,
              std::optional<off_t> offset = std::nullopt) {
    while (size > 0) {
        const ssize_t done = offset ? pwrite(fd, data, size, *offset) : write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
        if (offset) *offset += done;
    }
    return true;
}

}  // namespace

std::optional<std::string> WavWriter::open(const std::string& path, Format format) {
    close();
    error_.clear();
    dataBytes_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return error_ = std::strerror(errno);

    const std::uint16_t blockAlign = static_cast<std::uint16_t>(format.channels * format.bitsPerSample / 8);
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::memcpy(&header[0], "RIFF", 4);
    putU32(&header[4], 36);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], "fmt ", 4);
    putU32(&header[16], 16);
    putU16(&header[20], 1);  // integer PCM
    putU16(&header[22], format.channels);
    putU32(&header[24], format.sampleRate);
    putU32(&header[28], format.sampleRate * blockAlign);
    putU16(&header[32], blockAlign);
    putU16(&header[34], format.bitsPerSample);
    std::memcpy(&header[36], "data", 4);
    putU32(&header[40], 0);
    if (!writeAll(fd_, header.data(), header.size())) {
        error_ = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return error_;
    }
    return std::nullopt;
}

bool WavWriter::append(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0 || !error_.empty()) return false;
    if (size > kMaxDataBytes - dataBytes_) {
        error_ = "the recording reached the largest size a WAV file can hold";
        return false;
    }
    // Samples first, then the sizes that cover them: a kill in between leaves sizes that are short, never
    // sizes that run past the file.
    if (!writeAll(fd_, data, size)) {
        error_ = std::strerror(errno);
        // What did reach the file is cut off again, so the sizes stay true to whole frames.
        if (ftruncate(fd_, static_cast<off_t>(kHeaderBytes + dataBytes_)) == 0) lseek(fd_, 0, SEEK_END);
        return false;
    }
    dataBytes_ += static_cast<std::uint32_t>(size);
    if (!writeSizes(0)) {
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::cut(std::uint32_t dataBytes) {
    if (fd_ < 0 || dataBytes >= dataBytes_) return fd_ >= 0;
    // The sizes first, then the samples: a kill in between leaves sizes that are short, never sizes that run
    // past the file, and a file whose cut failed still reads as its sizes say.
    dataBytes_ = dataBytes;
    if (!writeSizes(0) || ftruncate(fd_, static_cast<off_t>(kHeaderBytes + dataBytes_)) != 0 ||
        lseek(fd_, 0, SEEK_END) < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

void WavWriter::close() {
    if (fd_ < 0) return;
    std::uint32_t padding = 0;
    if (dataBytes_ % 2 != 0) {
        const std::uint8_t zero = 0;
        if (writeAll(fd_, &zero, 1)) padding = 1;
    }
    writeSizes(padding);
    ::close(fd_);
    fd_ = -1;
}

bool WavWriter::writeSizes(std::uint32_t padding) {
    std::array<std::uint8_t, 4> riff{};
    std::array<std::uint8_t, 4> data{};
    putU32(riff.data(), 36 + dataBytes_ + padding);
    putU32(data.data(), dataBytes_);
    return writeAll(fd_, riff.data(), riff.size(), kRiffSizeOffset) &&
           writeAll(fd_, data.data(), data.size(), kDataSizeOffset);
}

}  // namespace host
