#include "frame_look_ahead.h"

#include <cmath>
#include <functional>
#include <utility>

#include "decode_requests.h"
#include "ffdecoder.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace host {

// Worker thread and the library's background thread: the worker starts the request and may wait for its end;
// the library's thread hands over the picture through the callback and then lets go of the callback, which
// ends the flight (the library lets go of a request's callback once the request has run or was dropped
// unrun, and calls it only with a picture). Only this record is shared, never the look-ahead itself.
struct FrameLookAhead::Flight {
    std::int64_t untilMs = 0;  // the read time the picture is fetched for
    std::int32_t format = 0;
    std::atomic<bool> cancel{false};  // read by the library while it decodes

    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;                       // guarded by mutex
    std::shared_ptr<ff::VFrameCtx> picture;  // guarded by mutex

    void finish() {
        {
            std::lock_guard lock(mutex);
            over = true;
        }
        ended.notify_all();
    }
};

namespace {

// Held by the callback alone: its end (the library dropping the callback) ends the flight.
class FlightEnd {
  public:
    explicit FlightEnd(std::function<void()> finish) : finish_(std::move(finish)) {}
    ~FlightEnd() { finish_(); }
    FlightEnd(const FlightEnd&) = delete;
    FlightEnd& operator=(const FlightEnd&) = delete;

  private:
    const std::function<void()> finish_;
};

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return value % divisor != 0 && value < 0 ? quotient - 1 : quotient;
}

}  // namespace

FrameLookAhead::FrameLookAhead(ff::FFDecoder& decoder) : decoder_(decoder) {
    const ff::StreamCtx* stream = decoder.streamContex();
    if (stream == nullptr || stream->time_base.num <= 0 || stream->time_base.den <= 0 ||
        stream->still_image) {
        off_ = true;
        return;
    }
    // The library adds the file's request origin to every request and rounds the sum to the nearest unit of
    // the time base; a picture's own microseconds are rounded from its unit as well. A request one whole unit
    // after a picture's start is therefore never rounded to a unit before it.
    startUs_ = ff::request_origin(stream->movie, ff::kStreamVideo);
    tickUs_ = static_cast<std::int64_t>(std::ceil(1e6 * static_cast<double>(stream->time_base.num) /
                                                  static_cast<double>(stream->time_base.den)));
    if (tickUs_ < 1) tickUs_ = 1;
    if (stream->frame_rate.num > 0 && stream->frame_rate.den > 0)
        frameUs_ = static_cast<std::int64_t>(1e6 * static_cast<double>(stream->frame_rate.den) /
                                             static_cast<double>(stream->frame_rate.num));
}

FrameLookAhead::~FrameLookAhead() {
    cancelFlight();
}

std::shared_ptr<ff::VFrameCtx> FrameLookAhead::take(std::int64_t ptsMs, std::int32_t format) {
    // A time the library is never asked for (answered "Failed") ends the run before any arithmetic on it.
    if (ptsMs < -kMaxRequestMs || ptsMs > kMaxRequestMs) {
        interrupted();
        return nullptr;
    }
    const std::int64_t us = requestMicroseconds(ptsMs);
    const bool run = previousMs_ && continuesRun(*previousMs_, ptsMs);
    if (!run) {
        // Nothing fetched or decoded ahead serves a read outside the run: the library stops it.
        cancelFlight();
    } else if (flight_) {
        // A read the fetch may answer waits for it; the library would finish the fetch first anyway.
        if (format == flight_->format && us <= requestMicroseconds(flight_->untilMs)) {
            land();
        } else {
            flight_->cancel.store(true);
            flight_.reset();
        }
    }
    if (!kept_) return nullptr;
    if (format == kept_->format && us >= kept_->fromUs && us <= kept_->untilUs) {
        std::shared_ptr<ff::VFrameCtx> picture = std::move(kept_->picture);
        kept_.reset();
        return picture;
    }
    // A read before the kept picture that still continues the run (a timeline faster than the clip) leaves
    // it for a later read.
    if (!(run && format == kept_->format && us < kept_->fromUs)) kept_.reset();
    return nullptr;
}

void FrameLookAhead::answered(std::int64_t ptsMs, std::int32_t format, std::int64_t pictureUs) {
    const bool run = previousMs_ && continuesRun(*previousMs_, ptsMs);
    const std::int64_t stepMs = previousMs_ ? ptsMs - *previousMs_ : 0;
    previousMs_ = ptsMs;
    if (!run || kept_ || flight_ || off_) return;
    // The picture after the one just answered: two frames after its start, less the rounding of the
    // library's units, still lies before the one after that. Without a frame rate: the next read's time, if
    // the run keeps its step.
    const std::int64_t untilUs = frameUs_ > 0 ? pictureUs - startUs_ + 2 * frameUs_ - 2 * tickUs_ - 1
                                              : requestMicroseconds(ptsMs) + stepMs * 1000;
    // Asked for as a read of whole milliseconds is, so that the span it answers ends at such a read's time.
    const std::int64_t untilMs = floorDiv(untilUs - 999, 1000);
    if (untilMs <= ptsMs || untilMs > kMaxRequestMs) return;
    const std::int64_t frameStepUs = frameUs_ > 0 ? frameUs_ : stepMs * 1000;
    start(untilMs, format, requestMicroseconds(untilMs) + kDecodeAheadFrames * frameStepUs);
}

void FrameLookAhead::interrupted() {
    previousMs_.reset();
    drop();
}

void FrameLookAhead::drop() {
    cancelFlight();
    kept_.reset();
}

void FrameLookAhead::start(std::int64_t untilMs, std::int32_t format, std::int64_t decodeUntilUs) {
    auto flight = std::make_shared<Flight>();
    flight->untilMs = untilMs;
    flight->format = format;
    ff::RequireVideoFrame request = videoFrameRequest(untilMs, format);
    // The callbacks below keep the flight, and with it this flag, alive while the library runs them.
    request.cancel = &flight->cancel;
    ff::RequireVideoFrame decodeAhead;
    decodeAhead.pts = ff::Rational{decodeUntilUs, 1'000'000};
    decodeAhead.fmt = ff::kPixelSeekOnly;
    decodeAhead.divider = 1;
    decodeAhead.cancel = &flight->cancel;
    auto end = std::make_shared<FlightEnd>([flight] { flight->finish(); });
    ff::FFDecoder::memCollection(kPoolIdleMs);
    flight_ = flight;
    ff::FFDecoder* decoder = &decoder_;  // outlives its asynchronous requests (its end stops them)
    // Library background thread: hands over the picture, then queues the decoding of the next few frames
    // behind itself (a later request of the worker replaces it while it waits, or waits for it).
    decoder_.getVideoFrameAsync(
        request, [flight, end, decoder, decodeAhead](std::shared_ptr<ff::VFrameCtx> picture) {
            {
                std::lock_guard lock(flight->mutex);
                flight->picture = std::move(picture);
            }
            decoder->getVideoFrameAsync(decodeAhead, [flight](const std::shared_ptr<ff::VFrameCtx>&) {});
        });
}

void FrameLookAhead::land() {
    const std::shared_ptr<Flight> flight = std::move(flight_);
    landed_ = flight;
    std::shared_ptr<ff::VFrameCtx> picture;
    {
        std::unique_lock lock(flight->mutex);
        flight->ended.wait(lock, [&] { return flight->over; });
        picture = std::move(flight->picture);
    }
    FetchedFrame fetched = checkedFrame(std::move(picture));
    if (!fetched.frame) return;
    const std::int64_t fromUs = fetched.frame->pts - startUs_ + tickUs_;
    const std::int64_t untilUs = requestMicroseconds(flight->untilMs);
    if (fromUs > untilUs) return;  // the time lies before the file's first picture: nothing to keep
    kept_ = Kept{std::move(fetched.frame), fromUs, untilUs, flight->format};
}

void FrameLookAhead::cancelFlight() {
    for (std::shared_ptr<Flight>* flight : {&flight_, &landed_}) {
        if (*flight) (*flight)->cancel.store(true);
        flight->reset();
    }
}

}  // namespace host
