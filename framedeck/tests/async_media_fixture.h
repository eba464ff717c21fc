#pragma once

// Media for the asynchronous and speed decoder tests, made once per test program with the ffmpeg command
// line in a temporary folder (removed at exit): a 4 s 320x240 30 fps H.264 clip with B-frames and 44.1 kHz
// stereo AAC, and a 4 s 44.1 kHz stereo 440 Hz tone as 16-bit WAV.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "media_fixture.h"

namespace fdasync {

class AsyncMedia {
  public:
    static constexpr int kFps = 30;
    static constexpr int kSeconds = 4;
    static constexpr int kToneHz = 440;
    static constexpr int kRate = 44100;

    static const AsyncMedia& instance() {
        static const AsyncMedia media;
        return media;
    }
    ~AsyncMedia() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    AsyncMedia(const AsyncMedia&) = delete;
    AsyncMedia& operator=(const AsyncMedia&) = delete;

    bool ok() const { return ok_; }
    std::string clip() const { return (dir_ / "clip.mp4").string(); }
    std::string tone() const { return (dir_ / "tone.wav").string(); }

    // Presentation time in microseconds of frame k of the clip (FFmpeg rounds to nearest).
    static int64_t frame_us(int k) { return (int64_t(k) * 1000000 + kFps / 2) / kFps; }

  private:
    AsyncMedia() {
        dir_ = std::filesystem::temp_directory_path() / ("framedeck-async-" + std::to_string(getpid()));
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        const std::string t = std::to_string(kSeconds);
        ok_ =
            fdtest::ffmpeg(
                "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                "-t " +
                t +
                " -map 0:v -map 1:a -c:v libx264 -preset ultrafast -bf 2 -g 30 -pix_fmt yuv420p "
                "-c:a aac -ac 2 '" +
                clip() + "'") &&
            fdtest::ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100 -t " + t +
                           " -ac 2 -c:a pcm_s16le '" + tone() + "'");
    }

    std::filesystem::path dir_;
    bool ok_ = false;
};

#define ASYNC_REQUIRE_MEDIA()                    \
    if (!::fdasync::AsyncMedia::instance().ok()) \
    GTEST_SKIP() << "the ffmpeg command line could not make the media"

}  // namespace fdasync
