#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "aframe_ctx.h"
#include "ff_codes.h"
#include "framedeck_api.h"
#include "movie_ctx.h"
#include "vframe_ctx.h"

namespace ff {

class FFDecoderPrivate;

// The decoder of the class interface: opened on one probed stream, it answers pictures by time and sample
// ranges by time. It does not decode itself: it hands timestamps to the worker pool of its stream, shared
// with every other decoder of that stream, and converts what comes back.
//
// Threads: any thread; the decoder's mutex serialises open, close, destruction and each whole request, so
// requests on one decoder never overlap. Requests never throw: a failure answers an empty pointer and
// writes one log line.
class FRAMEDECK_API FFDecoder {
  public:
    FFDecoder();
    virtual ~FFDecoder();
    FFDecoder(const FFDecoder&) = delete;
    FFDecoder& operator=(const FFDecoder&) = delete;

    // The record of path: cached, or probed now (then cached for the life of the process); null when the
    // file cannot be opened (not cached, one error line). cancel (may be null) cuts short the decoding of
    // streams whose duration is unknown. Any thread; probes of different files run in parallel.
    static MovieCtx* probe(const char* path, std::atomic<bool>* cancel);
    // Releases pool buffers idle for more than ms milliseconds.
    static void memCollection(unsigned ms);

    // Opens a worker on s and adds it to the stream's pool. On failure s stays recorded. kept_frames > 0:
    // the worker keeps at most that many decoded frames (below the configured limit), for a caller whose
    // reads only go forward; threads > 0: its decoder runs that many threads (0: the library's choice).
    // reopen() keeps both.
    bool open(const StreamCtx* s, int32_t kept_frames = 0, int32_t threads = 0);
    bool reopen();
    void close();
    bool isOpened() const;
    const StreamCtx* streamContex() const;
    int getImageDivider(MemoryMode mode) const;

    // The picture at req.pts (seconds from the start of the file): the last frame at or before the
    // timestamp nearest to that time, in req.fmt, divided by req.divider. Empty when there is none.
    std::shared_ptr<VFrameCtx> getVideoFrame(const RequireVideoFrame& req);
    // The samples of req.range, resampled to req's format, rate and channels. Consecutive ranges continue
    // one run: together they hold exactly the samples between their ends.
    std::shared_ptr<AFrameCtx> getAudioFrame(const RequireAudioFrame& req);

    // Asynchronous forms: return at once; the newest request runs on the decoder's background thread, which
    // calls the callback (may be empty) with a non-empty result. Requests still waiting are dropped without
    // their callbacks; a cancelled, stale or failed request never calls back, and neither does any request
    // once close() has returned. A closed decoder refuses them.
    using VideoFrameCallback = std::function<void(std::shared_ptr<VFrameCtx>)>;
    using AudioFrameCallback = std::function<void(std::shared_ptr<AFrameCtx>)>;
    void getVideoFrameAsync(const RequireVideoFrame& req, VideoFrameCallback callback);
    void getAudioFrameAsync(const RequireAudioFrame& req, AudioFrameCallback callback);

    // Positions the stream's workers at t without delivering anything.
    virtual void pri_seek(const Rational& t, bool async);
    // serial: the decoder's serial when the request was made; an older one answers empty.
    virtual std::shared_ptr<VFrameCtx> pri_getVideoFrame(const RequireVideoFrame& req, int serial);
    virtual std::shared_ptr<AFrameCtx> pri_getAudioFrame(const RequireAudioFrame& req, int serial);

  protected:
    FFDecoderPrivate* d_func() const { return d_; }

  private:
    void pri_close();
    // run_start: where a broken run starts again (stream time base); empty while the run continues.
    std::shared_ptr<AFrameCtx> deliver_audio(const RequireAudioFrame& req, const Range& range,
                                             std::optional<int64_t> run_start, int64_t needed,
                                             std::atomic<bool>* cancel);

    FFDecoderPrivate* d_;  // owned
};

}  // namespace ff
