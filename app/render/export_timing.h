#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cutloom {

// The export's time arithmetic: where each output frame sits, which project time it shows, and which 20 ms
// audio blocks go before the next frame. Pure values, no thread; the export loop walks an ExportClock, so
// tests of the clock are tests of the loop's schedule.
namespace export_timing {

inline constexpr int kSampleRate = 44100;
inline constexpr int kBlockFrames = 882;              // 20 ms of stereo samples
inline constexpr int kBlockBytes = kBlockFrames * 4;  // 16-bit stereo
inline constexpr std::int64_t kBlockUsec = 20000;

// Nearest integer, halves away from zero.
std::int64_t nearest(double value);
// Frame n's pts in us: whole seconds plus the rounded part of the second, so rounding never carries over
// (30 fps: 1 -> 33,333, 29 -> 966,667, 30 -> 1,000,000). fps must be positive.
std::int64_t frameToPtsUsec(std::int64_t n, int fps);
// Length of the output in us: nearest(duration ms x 1000 / speed).
std::int64_t totalUsec(std::int64_t durationMs, double speed);
// The project time (ms) an output pts shows: truncate(pts x speed / 1000).
std::int64_t sourceTimeMs(std::int64_t pts, double speed);
// The time-stretch tempo: nearest(speed x 100); 100 means no stretch.
int tempoPercent(double speed);
// A slice's mixer level: nearest(volume x 100 / 128), volume 0..128.
int volumePercent(int volume);
// An audio block at project time a (us) belongs before the output time next when nearest(a / speed) < next.
bool blockBefore(std::int64_t blockUsec, double speed, std::int64_t next);
// Audio only: ".m4a" (AAC, no video track) and ".mp3" (the host's linear PCM), compared exactly.
bool isAudioOnlyPath(const std::string& path);

}  // namespace export_timing

// The frame grid of one export. next() answers the steps in order until the output length is reached.
class ExportClock {
  public:
    struct Step {
        std::int64_t frame = 0;
        std::int64_t pts = 0;       // us
        std::int64_t sourceMs = 0;  // project time shown
        std::int64_t nextPts = 0;   // the following frame's pts: audio runs up to it
    };

    // fps must be positive (the loop refuses 0 before it makes a clock).
    ExportClock(int fps, double speed, std::int64_t durationMs);

    std::int64_t total() const { return total_; }
    // The step of the current frame, or false at the output length (the frame stays the first not rendered).
    bool next(Step& step);
    // Advances past the current frame.
    void advance() { ++frame_; }
    // The first frame not rendered yet, and its pts.
    std::int64_t frame() const { return frame_; }
    std::int64_t framePts() const { return export_timing::frameToPtsUsec(frame_, fps_); }

    // The audio blocks due before nextPts, from the audio position on (us of project time, +20,000 each).
    // Advances the audio position past them.
    std::vector<std::int64_t> blocksBefore(std::int64_t nextPts);
    std::int64_t audioPosition() const { return audio_; }

  private:
    int fps_;
    double speed_;
    std::int64_t total_;
    std::int64_t frame_ = 0;
    std::int64_t audio_ = 0;
};

}  // namespace cutloom
