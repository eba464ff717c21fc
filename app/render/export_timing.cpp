/*
 * Works out an export's schedule in microseconds. The clock keeps a frame position and an audio
 * position that move independently: next() only describes the current frame, blocksBefore()
 * consumes audio blocks, and advance() moves the frame on, so without it next() repeats the same
 * step.
 */
#include "render/export_timing.h"

#include <cmath>

namespace cutloom {
namespace export_timing {

std::int64_t nearest(double value) {
    return static_cast<std::int64_t>(std::llround(value));  // llround rounds halves away from zero
}

std::int64_t frameToPtsUsec(std::int64_t n, int fps) {
    const double frameUsec = 1000000.0 / fps;
    return n / fps * 1000000 + nearest(static_cast<double>(n % fps) * frameUsec);
}

std::int64_t totalUsec(std::int64_t durationMs, double speed) {
    return nearest(static_cast<double>(durationMs) * 1000.0 / speed);
}

std::int64_t sourceTimeMs(std::int64_t pts, double speed) {
    // Truncating never shows a millisecond not yet reached: pts 33,333 at speed 2 gives 66, not
    // 67.
    return static_cast<std::int64_t>(std::trunc(static_cast<double>(pts) * speed / 1000.0));
}

int tempoPercent(double speed) {
    return static_cast<int>(nearest(speed * 100.0));
}

int volumePercent(int volume) {
    return static_cast<int>(nearest(volume * 100.0 / 128.0));
}

bool blockBefore(std::int64_t blockUsec, double speed, std::int64_t next) {
    return nearest(static_cast<double>(blockUsec) / speed) < next;
}

bool isAudioOnlyPath(const std::string& path) {
    return path.ends_with(".m4a") || path.ends_with(".mp3");
}

}  // namespace export_timing

ExportClock::ExportClock(int fps, double speed, std::int64_t durationMs)
    : fps_(fps), speed_(speed), total_(export_timing::totalUsec(durationMs, speed)) {}

bool ExportClock::next(Step& step) {
    const std::int64_t pts = export_timing::frameToPtsUsec(frame_, fps_);
    // A frame starting exactly at the end is left out: 100 ms at 30 fps gives frames 0 to 2.
    if (pts >= total_) return false;
    step.frame = frame_;
    step.pts = pts;
    step.sourceMs = export_timing::sourceTimeMs(pts, speed_);
    step.nextPts = export_timing::frameToPtsUsec(frame_ + 1, fps_);
    return true;
}

std::vector<std::int64_t> ExportClock::blocksBefore(std::int64_t nextPts) {
    std::vector<std::int64_t> blocks;
    // Counts per frame vary: at 30 fps and speed 1, the first three frames take 2, 2 and 1 blocks.
    while (export_timing::blockBefore(audio_, speed_, nextPts)) {
        blocks.push_back(audio_);
        audio_ += export_timing::kBlockUsec;
    }
    return blocks;
}

}  // namespace cutloom
