#include "media_decoder.h"

#include <utility>

#include "ffdecoder.h"

namespace host {

std::shared_ptr<MediaDecoder> MediaDecoder::open(const ff::MovieCtx& movie, StreamKind kind) {
    std::unique_ptr<ff::FFDecoder> decoder = openStreamDecoder(movie, kind);
    if (!decoder) return nullptr;
    return std::make_shared<MediaDecoder>(std::move(decoder), kind);
}

MediaDecoder::MediaDecoder(std::unique_ptr<ff::FFDecoder> decoder, StreamKind kind)
    : decoder_(std::move(decoder)),
      kind_(kind),
      worker_(kind == StreamKind::Video ? "host-video-dec" : "host-audio-dec", [this] { return step(); }) {}

MediaDecoder::~MediaDecoder() {
    stop();
}

void MediaDecoder::readVideoFrame(std::int64_t ptsMs, std::int32_t format, embedder::MethodResult result) {
    std::optional<VideoCall> replaced;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            replaced = std::exchange(pendingVideo_, VideoCall{ptsMs, format, std::move(result)});
        } else {
            replaced = VideoCall{ptsMs, format, std::move(result)};
        }
    }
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

bool MediaDecoder::step() {
    if (kind_ == StreamKind::Video) {
        {
            std::lock_guard lock(mutex_);
            decodingVideo_ = std::exchange(pendingVideo_, std::nullopt);
        }
        if (!decodingVideo_) return false;
        decodingVideo_->result.respond(
            readVideoFrameNow(*decoder_, decodingVideo_->ptsMs, decodingVideo_->format));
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

void MediaDecoder::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    worker_.stop();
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
