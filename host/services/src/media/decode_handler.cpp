/*
 * Answers video frame or audio sample requests for one stream from a worker thread, with at most
 * one request waiting per slot. The read methods fill a pending slot under mutex_ and wake the
 * worker; step() moves the request to the matching decoding slot and works on it without the lock.
 * Video goes through serveVideo(), which asks lookAhead_ for a picture first and turns to the
 * decoder only when it has none. stop() ends the worker first and only then touches the look-ahead
 * and the decoding slots, which the worker uses without the lock.
 */
#include "decode_handler.h"

#include <algorithm>
#include <utility>

#include "ffdecoder.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace host {

std::shared_ptr<DecodeHandler> DecodeHandler::open(const ff::MovieCtx& movie, StreamKind kind, Reads reads) {
    const bool video = kind == StreamKind::Video;
    // Only forward reading keeps frames, and only forward video gets a thread count; the other
    // cases pass 0.
    const std::int32_t kept =
        reads == Reads::Forward ? (video ? kForwardVideoFrames : kForwardAudioFrames) : 0;
    const std::int32_t threads = reads == Reads::Forward && video ? forwardVideoThreads() : 0;
    std::unique_ptr<ff::FFDecoder> decoder = openStreamDecoder(movie, kind, kept, threads);
    if (!decoder) return nullptr;
    return std::make_shared<DecodeHandler>(std::move(decoder), kind, reads);
}

std::int32_t DecodeHandler::forwardVideoThreads() {
    // Half the processors, but at least one: 8 give 4, and 1 / 2 = 0 is raised to 1.
    return std::max(1, av_cpu_count() / 2);
}

// lookAhead_ is built from *decoder_, so decoder_ has to be declared before it in the class:
// members are initialized in declaration order, whatever the order of this list. Audio has no
// look-ahead, which is why stop() tests the pointer.
DecodeHandler::DecodeHandler(std::unique_ptr<ff::FFDecoder> decoder, StreamKind kind, Reads reads)
    : decoder_(std::move(decoder)),
      kind_(kind),
      reads_(reads),
      lookAhead_(kind == StreamKind::Video ? std::make_unique<FrameLookAhead>(*decoder_) : nullptr),
      worker_(kind == StreamKind::Video ? "host-video-dec" : "host-audio-dec", [this] { return step(); }) {}

DecodeHandler::~DecodeHandler() {
    stop();
}

void DecodeHandler::readVideoFrame(std::int64_t ptsMs, std::int32_t format, embedder::MethodResult result) {
    std::optional<AsyncVideoDecodeCall> replaced;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            replaced =
                std::exchange(pendingVideoCall_, AsyncVideoDecodeCall{ptsMs, format, std::move(result)});
        } else {
            replaced = AsyncVideoDecodeCall{ptsMs, format, std::move(result)};
        }
    }
    if (replaced) replaced->result.respond(canceledAnswer());
    worker_.wake();
}

void DecodeHandler::readAudioSamples(std::int64_t ptsMs, std::int64_t durationMs,
                                     embedder::MethodResult result) {
    std::optional<AsyncAudioDecodeCall> replaced;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            replaced =
                std::exchange(pendingAudioCall_, AsyncAudioDecodeCall{ptsMs, durationMs, std::move(result)});
        } else {
            // A request that comes after stop() takes the same path as a replaced one and is
            // answered as canceled.
            replaced = AsyncAudioDecodeCall{ptsMs, durationMs, std::move(result)};
        }
    }
    if (replaced) replaced->result.respond(canceledAnswer());
    worker_.wake();
}

bool DecodeHandler::step() {
    if (kind_ == StreamKind::Video) {
        {
            std::lock_guard lock(mutex_);
            decodingVideoCall_ = std::exchange(pendingVideoCall_, std::nullopt);
        }
        if (!decodingVideoCall_) return false;
        serveVideo(*decodingVideoCall_);
        decodingVideoCall_.reset();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        decodingAudioCall_ = std::exchange(pendingAudioCall_, std::nullopt);
    }
    if (!decodingAudioCall_) return false;
    decodingAudioCall_->result.respond(
        readAudioSamplesNow(*decoder_, decodingAudioCall_->ptsMs, decodingAudioCall_->durationMs));
    decodingAudioCall_.reset();
    return true;
}

void DecodeHandler::serveVideo(const AsyncVideoDecodeCall& call) {
    std::shared_ptr<ff::VFrameCtx> picture = lookAhead_->take(call.ptsMs, call.format);
    std::optional<embedder::MethodResponse> failure;
    if (!picture) {
        FetchedFrame fetched = fetchVideoFrame(*decoder_, call.ptsMs, call.format);
        picture = std::move(fetched.frame);
        // A fetch without a frame has to bring a failure, because the answer below reads it
        // whenever picture is null.
        failure = std::move(fetched.failure);
    }
    // The next picture of a run is fetched while this one is uploaded and its answer travels.
    if (picture) {
        lookAhead_->answered(call.ptsMs, call.format, picture->pts);
    } else {
        lookAhead_->interrupted();
    }
    // The picture is held until its textures are made: its planes return to the library's pool when it goes.
    answerFrame(call.result, picture ? videoFrameAnswer(*picture) : *failure);
}

void DecodeHandler::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    worker_.stop();
    // A fetch of the next picture is no read: it is canceled.
    if (lookAhead_) lookAhead_->drop();
    std::optional<AsyncVideoDecodeCall> pendingVideo;
    std::optional<AsyncAudioDecodeCall> pendingAudio;
    {
        std::lock_guard lock(mutex_);
        // Both slots are emptied under one lock and answered after it is released, so respond()
        // runs without mutex_.
        pendingVideo = std::exchange(pendingVideoCall_, std::nullopt);
        pendingAudio = std::exchange(pendingAudioCall_, std::nullopt);
    }
    if (pendingVideo) pendingVideo->result.respond(canceledAnswer());
    if (decodingVideoCall_) decodingVideoCall_->result.respond(canceledAnswer());
    if (decodingAudioCall_) decodingAudioCall_->result.respond(canceledAnswer());
    if (pendingAudio) pendingAudio->result.respond(canceledAnswer());
    decodingVideoCall_.reset();
    decodingAudioCall_.reset();
}

}  // namespace host
