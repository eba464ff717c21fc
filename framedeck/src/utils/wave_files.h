#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framedeck_api.h"

namespace ff {

// Planar audio kept as one headerless raw file per channel; all channel files are written, read and
// positioned in step. One thread at a time uses an object.
class FRAMEDECK_API WaveFiles {
  public:
    WaveFiles();
    ~WaveFiles();
    WaveFiles(const WaveFiles&) = delete;
    WaveFiles& operator=(const WaveFiles&) = delete;

    // Opens each path in `mode` (C stream modes) and appends its stream. When one cannot be opened, logs it,
    // closes every stream of the set and stops. Returns whether any stream is open. A pure read mode
    // ("r" without "+") records the size of the first file.
    bool open(const std::vector<std::string>& paths, const char* mode);
    // Closes every stream; the recorded size and the read mode stay.
    void close();
    bool is_opened() const;
    // n bytes from planes[i] to stream i; -1 without streams, else the count of the last stream.
    int write(const uint8_t* const* planes, int n);
    // Up to n bytes from stream i into planes[i] + offset; -1 without streams, else the count of the last.
    int read(uint8_t* const* planes, int offset, int n);
    // The recorded size when there is one; else 0 without streams; else the first stream's position.
    int64_t size();
    // Moves every stream to the same position (SEEK_SET, SEEK_CUR or SEEK_END).
    void seek(int64_t offset, int origin);

  private:
    std::vector<FILE*> streams_;
    bool read_mode_ = false;
    int64_t recorded_size_ = -1;
};

}  // namespace ff
