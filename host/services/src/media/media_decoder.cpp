/*
 * Serves the reads of one video or audio stream on a worker thread of its own. A read leaves its
 * call in a one-place pending slot under mutex_ and wakes the worker, whose step() moves the call
 * to a second slot, decodes and answers. A newer read takes the place of one still pending, which
 * is answered as canceled. Stopping bars new reads, joins the worker and then cancels what still
 * waits.
 */
#include "media_decoder.h"

#include <algorithm>
#include <utility>

#include "ffdecoder.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace host {

std::shared_ptr<MediaDecoder> MediaDecoder::open(const ff::MovieCtx& movie, StreamKind kind, Reads reads) {
    const bool video = kind == StreamKind::Video;
    // Only forward reads get a kept-frame count; for other reads both the count and the thread
    // number stay 0.
    const std::int32_t kept =
        reads == Reads::Forward ? (video ? kForwardVideoFrames : kForwardAudioFrames) : 0;
    const std::int32_t threads = reads == Reads::Forward && video ? forwardVideoThreads() : 0;
    std::unique_ptr<ff::FFDecoder> decoder = openStreamDecoder(movie, kind, kept, threads);
    if (!decoder) return nullptr;
    return std::make_shared<MediaDecoder>(std::move(decoder), kind, reads);
}

std::int32_t MediaDecoder::forwardVideoThreads() {
    // Integer halving gives 0 on a single core, so the result is raised to 1; 8 cores give 4.
    return std::max(1, av_cpu_count() / 2);
}

// The worker's thread may call step() before this constructor returns, so whatever step() uses
// must be ready before worker_ is made. lookAhead_ refers to *decoder_ and is null for audio.
MediaDecoder::MediaDecoder(std::unique_ptr<ff::FFDecoder> decoder, StreamKind kind, Reads reads)
    : decoder_(std::move(decoder)),
      kind_(kind),
      reads_(reads),
      lookAhead_(kind == StreamKind::Video ? std::make_unique<FrameLookAhead>(*decoder_) : nullptr),
      worker_(kind == StreamKind::Video ? "host-video-dec" : "host-audio-dec", [this] { return step(); }) {}

MediaDecoder::~MediaDecoder() {
    stop();
}

void MediaDecoder::readVideoFrame(std::int64_t ptsMs, std::int32_t format, embedder::MethodResult result) {
    std::optional<VideoCall> replaced;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            // The exchange hands back the call that was still pending, if there was one. After a
            // stop the new call itself lands in replaced, so it is canceled below and not left in
            // a slot nobody serves.
            replaced = std::exchange(pendingVideo_, VideoCall{ptsMs, format, std::move(result)});
        } else {
            replaced = VideoCall{ptsMs, format, std::move(result)};
        }
    }
    // Answered after the lock is released, so responding never holds up step() or another read.
    if (replaced) replaced->result.respond(canceledAnswer());
    worker_.wake();
}

void MediaDecoder::readAudioSamples(std::int64_t ptsMs, std::int64_t durationMs,
                                    embedder::MethodResult result) {
    std::optional<AudioCall> replaced;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            replaced = std::exchange(pendingAudio_, AudioCall{ptsMs, durationMs, std::move(result)});
        } else {
            replaced = AudioCall{ptsMs, durationMs, std::move(result)};
        }
    }
    if (replaced) replaced->result.respond(canceledAnswer());
    worker_.wake();
}

// Runs on the worker thread. False means the slot was empty and lets the worker sleep; true makes
// it look again at once, since a read may have come in meanwhile.
bool MediaDecoder::step() {
    if (kind_ == StreamKind::Video) {
        {
            std::lock_guard lock(mutex_);
            // Emptying the pending slot before decoding lets a read that arrives meanwhile wait
            // there without canceling the one in work.
            decodingVideo_ = std::exchange(pendingVideo_, std::nullopt);
        }
        if (!decodingVideo_) return false;
        serveVideo(*decodingVideo_);
        decodingVideo_.reset();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        decodingAudio_ = std::exchange(pendingAudio_, std::nullopt);
    }
    if (!decodingAudio_) return false;
    decodingAudio_->result.respond(
        readAudioSamplesNow(*decoder_, decodingAudio_->ptsMs, decodingAudio_->durationMs));
    decodingAudio_.reset();
    return true;
}

// Tries the look-ahead first and decodes here only when it has no picture for this time and
// format. With no picture, failure must hold a value, because the last line dereferences it.
void MediaDecoder::serveVideo(const VideoCall& call) {
    std::shared_ptr<ff::VFrameCtx> picture = lookAhead_->take(call.ptsMs, call.format);
    std::optional<embedder::MethodResponse> failure;
    if (!picture) {
        FetchedFrame fetched = fetchVideoFrame(*decoder_, call.ptsMs, call.format);
        picture = std::move(fetched.frame);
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

void MediaDecoder::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        // Set under the same lock the reads take: a read either filled its slot before this and is
        // canceled below, or sees the flag and is canceled at once.
        stopped_ = true;
    }
    // Joined without holding mutex_, which step() needs to finish. After the join this thread
    // alone touches lookAhead_ and the decoding slots.
    worker_.stop();
    // A fetch of the next picture is no read: it is canceled.
    if (lookAhead_) lookAhead_->drop();
    std::optional<VideoCall> pendingVideo;
    std::optional<AudioCall> pendingAudio;
    {
        std::lock_guard lock(mutex_);
        pendingVideo = std::exchange(pendingVideo_, std::nullopt);
        pendingAudio = std::exchange(pendingAudio_, std::nullopt);
    }
    if (pendingVideo) pendingVideo->result.respond(canceledAnswer());
    if (decodingVideo_) decodingVideo_->result.respond(canceledAnswer());
    if (decodingAudio_) decodingAudio_->result.respond(canceledAnswer());
    if (pendingAudio) pendingAudio->result.respond(canceledAnswer());
    decodingVideo_.reset();
    decodingAudio_.reset();
}

}  // namespace host
