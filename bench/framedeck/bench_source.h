#pragma once

#include <filesystem>
#include <string>

namespace fdbench {

// The benchmark's source: 10 s of 1920x1080 30 fps H.264 (x264, B-frames, a key frame every 2 s) with
// 48 kHz stereo AAC, made once per process with the ffmpeg command line in a temporary folder that is
// removed at exit. Empty when ffmpeg fails.
class BenchSource {
  public:
    static constexpr int kFps = 30;
    static constexpr int kSeconds = 10;
    static constexpr int kFrames = kFps * kSeconds;

    static const BenchSource& instance();
    ~BenchSource();
    BenchSource(const BenchSource&) = delete;
    BenchSource& operator=(const BenchSource&) = delete;

    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

  private:
    BenchSource();
    std::filesystem::path dir_;
    std::string path_;
};

}  // namespace fdbench
