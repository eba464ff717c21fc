#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "decode_requests.h"
#include "embedder/method_result.h"
#include "frame_look_ahead.h"
#include "slot_worker.h"

namespace ff {
class FFDecoder;
}

namespace host {

// One decoder object of the channel: a library decoder on one audio or video stream and its own worker
// thread, which answers "readVideoFrame" and "readAudioSamples" requests.
//
// Each kind has one waiting slot: a newer request answers the one still waiting "Cancel" and takes its
// place, so a UI that asks faster than frames decode never builds a queue; the request being carried out
// always finishes and is answered. The worker serves the kind of its stream only: a request of the other
// kind waits until a newer one replaces it or the object stops.
//
// A video decoder's worker has the library fetch the next picture of a run of reads while it uploads the
// current one (see FrameLookAhead).
//
// Threads: requests are posted and stop() is called on the platform thread; the worker carries them out
// and answers them (MethodResult posts each answer to the caller's loop). Lock order: mutex_ only; the
// worker never holds it while it decodes.
class DecodeHandler {
  public:
    // Who reads: anyone (a preview scrubs back and forth), or a caller whose reads only go forward (an
    // export), for whom the library keeps fewer decoded frames.
    enum class Reads { AnyOrder, Forward };
    // Decoded frames a forward decoder's library worker keeps, instead of the configured 8 video and 500
    // audio frames, which are there for reads that step back. Video: the picture answered, the one fetched
    // ahead and those decoded beyond it (FrameLookAhead). Audio: about two seconds of 1,024 or 1,152
    // samples per frame, far more than a block read (tens of milliseconds) spans. At 1080p that is some
    // 15 MiB less per video clip, and about 4 MiB less per audio stream.
    static constexpr std::int32_t kForwardVideoFrames =
        static_cast<std::int32_t>(FrameLookAhead::kDecodeAheadFrames) + 1;
    static constexpr std::int32_t kForwardAudioFrames = 100;
    // A forward video decoder's threads: half the cores this process may run on, one at least (the
    // library's own choice is one more than the cores). An export's decoders share the cores with the
    // compositor and libx264, which keep them busy, and each frame thread holds pictures in flight: on two
    // cores, one thread instead of three held some 29 MiB less at 1080p for the same export time.
    static std::int32_t forwardVideoThreads();

    // The decoder of the file's first stream of that kind; null when the record has none or it does not
    // open. The worker runs from here on.
    static std::shared_ptr<DecodeHandler> open(const ff::MovieCtx& movie, StreamKind kind,
                                               Reads reads = Reads::AnyOrder);

    DecodeHandler(std::unique_ptr<ff::FFDecoder> decoder, StreamKind kind, Reads reads = Reads::AnyOrder);
    // Stops first when the owner has not.
    ~DecodeHandler();
    DecodeHandler(const DecodeHandler&) = delete;
    DecodeHandler& operator=(const DecodeHandler&) = delete;

    StreamKind kind() const { return kind_; }
    // Who reads, as opened.
    Reads reads() const { return reads_; }

    // Post a request: answered later from the worker (or "Cancel" when replaced or stopped).
    void readVideoFrame(std::int64_t ptsMs, std::int32_t format, embedder::MethodResult result);
    void readAudioSamples(std::int64_t ptsMs, std::int64_t durationMs, embedder::MethodResult result);

    // Finishes the request being carried out, ends the worker, then answers "Cancel" to whatever is left,
    // in this order: waiting video, video being carried out, audio being carried out, waiting audio. Posts
    // after stop() are answered "Cancel" at once. Not on the worker; later calls do nothing.
    void stop();

  private:
    struct AsyncVideoDecodeCall {
        std::int64_t ptsMs;
        std::int32_t format;
        embedder::MethodResult result;
    };
    struct AsyncAudioDecodeCall {
        std::int64_t ptsMs;
        std::int64_t durationMs;
        embedder::MethodResult result;
    };

    // Worker: takes the waiting request of the stream's kind and carries it out; false when none waits.
    bool step();
    void serveVideo(const AsyncVideoDecodeCall& call);

    const std::unique_ptr<ff::FFDecoder> decoder_;  // the worker's only (and the destructor's)
    const StreamKind kind_;
    const Reads reads_;

    std::mutex mutex_;
    std::optional<AsyncVideoDecodeCall> pendingVideoCall_;  // guarded by mutex_
    std::optional<AsyncAudioDecodeCall> pendingAudioCall_;  // guarded by mutex_
    bool stopped_ = false;                                  // guarded by mutex_

    // The request being carried out: the worker's, then stop()'s after the join.
    std::optional<AsyncVideoDecodeCall> decodingVideoCall_;
    std::optional<AsyncAudioDecodeCall> decodingAudioCall_;
    // Video decoders: the worker's, then stop()'s after the join.
    std::unique_ptr<FrameLookAhead> lookAhead_;

    SlotWorker worker_;  // last: started after everything it reads, stopped before it goes
};

}  // namespace host
