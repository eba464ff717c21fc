#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace ff {
class FFDecoder;
struct StreamCtx;
struct VFrameCtx;
}  // namespace ff

namespace host {

// The next picture of a video decoder object, decoded and converted by the library while the worker uploads
// the current one and its answer travels to the UI, so that a player's reads do not leave the library's
// decoding threads idle in between.
//
// A read a short step after the one answered before it (playback, a slow scrub forward) continues a run. As
// soon as the worker has the picture of such a read, it asks the library for the picture about one frame
// later, in the same format, as an asynchronous request (the library runs it on its decoder's background
// thread), and after it the decoding (not the conversion) of a few frames more, which the library keeps
// among the decoded frames it caches anyway, so that its decoding threads also work through the stretches
// where a read waits for them. That picture is the last one at or before the time it was fetched for, so it
// is also the library's answer for every time from its own start up to that time: a read in that span is
// answered with it, and any other read is answered by the library as before. One picture ahead at most: a
// read that the fetch cannot serve cancels it, and a read past the kept picture's span, before the last read
// or in another format lets the picture go.
//
// Owned and called by the decoder object's worker thread (and its stop() after the join).
class FrameLookAhead {
  public:
    // decoder: the object's library decoder, which outlives this.
    explicit FrameLookAhead(ff::FFDecoder& decoder);
    // Cancels a fetch in flight; the library finishes it on its own thread without touching this.
    ~FrameLookAhead();
    FrameLookAhead(const FrameLookAhead&) = delete;
    FrameLookAhead& operator=(const FrameLookAhead&) = delete;

    // Steps between two reads that make a run: forward, by at most this much. Both times within
    // kMaxRequestMs.
    static constexpr std::int64_t kRunStepMs = 1000;
    static bool continuesRun(std::int64_t previousMs, std::int64_t ptsMs) {
        return ptsMs > previousMs && ptsMs - previousMs <= kRunStepMs;
    }
    // Frames decoded beyond the fetched picture: within the library's own cache of decoded frames, also a
    // forward decoder's smaller one (DecodeHandler::kForwardVideoFrames).
    static constexpr std::int64_t kDecodeAheadFrames = 3;

    // The fetched picture when it is the library's answer for a read of ptsMs in format (waiting for the
    // fetch in flight when it may be); null otherwise, having canceled a fetch or let go of a picture that
    // no later read of the run can use.
    std::shared_ptr<ff::VFrameCtx> take(std::int64_t ptsMs, std::int32_t format);
    // The read of ptsMs in format has the picture starting at pictureUs (the library's microseconds): when
    // it continues a run and nothing is kept or in flight, the next picture is asked for now.
    void answered(std::int64_t ptsMs, std::int32_t format, std::int64_t pictureUs);
    // A read failed: the run is broken, and what was fetched is let go.
    void interrupted();
    // Cancels a fetch in flight and lets go of the kept picture.
    void drop();

  private:
    struct Flight;  // one asynchronous request, shared with the library's background thread
    struct Kept {
        std::shared_ptr<ff::VFrameCtx> picture;
        std::int64_t fromUs;   // the first request microsecond (from the file's start) it answers
        std::int64_t untilUs;  // the last
        std::int32_t format;
    };

    void start(std::int64_t untilMs, std::int32_t format, std::int64_t decodeUntilUs);
    // Waits for the flight's end and keeps its picture.
    void land();
    // Cancels the flight in progress and the decoding ahead of the last one.
    void cancelFlight();

    ff::FFDecoder& decoder_;
    std::int64_t startUs_ = 0;  // the file's request origin, which the library adds to requests
    std::int64_t tickUs_ = 1;   // one unit of the stream's time base, rounded up
    std::int64_t frameUs_ = 0;  // one frame at the stream's frame rate; 0 when unknown
    bool off_ = false;          // a still picture (the library keeps it itself) or no usable time base
    std::optional<std::int64_t> previousMs_;  // the read answered last, while the run lasts
    std::shared_ptr<Flight> flight_;
    std::shared_ptr<Flight> landed_;  // the last flight taken, whose decoding ahead may still run
    std::optional<Kept> kept_;
};

}  // namespace host
