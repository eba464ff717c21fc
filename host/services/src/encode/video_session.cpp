#include "encode/video_session.h"

#include <cmath>
#include <cstring>

#include "encode/output_file.h"
#include "host/console_line.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace host {

using embedder::MethodResult;

namespace {

std::shared_ptr<AVFrame> makePicture(const VideoEncodeOption& options) {
    std::shared_ptr<AVFrame> picture(av_frame_alloc(), [](AVFrame* frame) { av_frame_free(&frame); });
    if (!picture) return nullptr;
    picture->format = AV_PIX_FMT_NV12;
    picture->width = static_cast<int>(options.width);
    picture->height = static_cast<int>(options.height);
    picture->color_range = AVCOL_RANGE_MPEG;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
    return picture;
}

}  // namespace

std::shared_ptr<VideoSession> VideoSession::open(const VideoEncodeOption& options, int threadsPerFourCores,
                                                 std::shared_ptr<embedder::EventLoop> worker,
                                                 std::string* error) {
    std::unique_ptr<H264Encoder> encoder = H264Encoder::open(options, threadsPerFourCores, error);
    if (!encoder) return nullptr;
    std::shared_ptr<VideoSession> session(new VideoSession(options, std::move(encoder), std::move(worker)));
    // The first picture now, so that a size the machine cannot hold fails here rather than at the first
    // submit.
    Picture picture = makePicture(options);
    if (!picture) {
        *error = "no memory for the pictures";
        return nullptr;
    }
    session->pool_.push_back(std::move(picture));
    session->madePictures_ = 1;
    return session;
}

VideoSession::VideoSession(const VideoEncodeOption& options, std::unique_ptr<H264Encoder> encoder,
                           std::shared_ptr<embedder::EventLoop> worker)
    : options_(options), worker_(std::move(worker)), encoder_(std::move(encoder)) {}

VideoSession::~VideoSession() {
    // The last holder: a stream that no job ended (the host shutting down) must not keep a close waiting.
    if (file_ && stream_ >= 0 && !streamEnded_) file_->endStream(stream_);
}

bool VideoSession::attach(const std::shared_ptr<OutputFile>& file) {
    if (running_ || ending_) return running_;
    if (file) {
        // The file asks for the end of the stream when it is closed first; it runs on the platform thread.
        const int stream = file->addStream(encoder_->context(), [weak = weak_from_this()] {
            if (std::shared_ptr<VideoSession> session = weak.lock()) session->finish(std::nullopt);
        });
        if (stream >= 0) {
            file_ = file;
            stream_ = stream;
            running_ = true;
        }
    }
    return running_;
}

void VideoSession::submit(const Nv12Planes& planes, MethodResult result) {
    if (!running_ || ending_ || failed_) {
        result.success(0);
        return;
    }
    if (planes.width != options_.width || planes.height != options_.height) {
        if (!sizeRefusalPrinted_) {
            printConsoleLine("VideoEncoder refuses a " + std::to_string(planes.width) + "x" +
                             std::to_string(planes.height) + " picture: opened for " +
                             std::to_string(options_.width) + "x" + std::to_string(options_.height));
            sizeRefusalPrinted_ = true;
        }
        result.success(0);
        return;
    }
    const std::int64_t ptsMs = planes.ptsUs / 1000;  // truncated toward zero: -1,500 us is -1 ms
    if ((lastPtsMs_ && ptsMs <= *lastPtsMs_) || !file_->isWriting()) {
        result.success(0);
        return;
    }
    lastPtsMs_ = ptsMs;
    Picture picture;
    bool make = false;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty() && !pool_.empty()) {
            picture = std::move(pool_.back());
            pool_.pop_back();
        } else if (waiting_.empty() && madePictures_ < kPooledPictures) {
            ++madePictures_;  // made below, outside the lock
            make = true;
        } else {
            // Behind the requests already waiting, so pictures keep their order.
            waiting_.push_back(Waiting{Waiting::Kind::Picture, planes, std::move(result)});
            return;
        }
    }
    if (make) {
        picture = makePicture(options_);
        if (!picture) {
            {
                std::lock_guard lock(mutex_);
                --madePictures_;
            }
            result.success(0);
            return;
        }
    }
    admit(std::move(picture), planes, result);
}

void VideoSession::finish(std::optional<MethodResult> result) {
    if (ending_) {
        // Answered behind the end already asked for.
        if (result) postEnd(Waiting::Kind::Answer, std::move(result));
        return;
    }
    ending_ = true;
    postEnd(Waiting::Kind::Finish, std::move(result));
}

void VideoSession::abandon() {
    if (ending_) return;
    ending_ = true;
    postEnd(Waiting::Kind::Abandon, std::nullopt);
}

void VideoSession::postEnd(Waiting::Kind kind, std::optional<MethodResult> result) {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_.empty()) {
            waiting_.push_back(Waiting{kind, Nv12Planes{}, std::move(result)});
            return;
        }
    }
    // Platform thread (or the worker, for an end that waited) -> worker, behind every picture queued.
    const bool posted = worker_->post([self = shared_from_this(), kind, result] {
        if (kind != Waiting::Kind::Answer) self->endOnWorker(kind == Waiting::Kind::Finish);
        if (result) result->success();
    });
    if (!posted && result) result->success();
}

void VideoSession::admit(Picture picture, const Nv12Planes& planes, const MethodResult& result) {
    if (!copyPlanes(*picture, planes)) {
        result.success(0);
        release(std::move(picture));
        return;
    }
    // This thread -> worker: the picture is the worker's until it returns it to the pool. Queued before the
    // answer: a caller that ends the stream as soon as it is answered (a picture admitted from the waiting
    // queue on the worker) must find its end behind this picture, not before it.
    const bool posted = worker_->post(
        [self = shared_from_this(), picture, ptsUs = planes.ptsUs] { self->encodeOnWorker(picture, ptsUs); });
    if (!posted) failOnWorker("the encode worker has stopped");
    result.success(1);  // the planes are copied: the caller may render the next picture
}

bool VideoSession::copyPlanes(AVFrame& picture, const Nv12Planes& planes) const {
    if (av_frame_make_writable(&picture) < 0) return false;
    // Rows of `width` bytes: luma at full height, interleaved chroma at half height.
    const auto* luma = reinterpret_cast<const std::uint8_t*>(planes.dataY);
    const auto* chroma = reinterpret_cast<const std::uint8_t*>(planes.dataUV);
    const auto width = static_cast<std::size_t>(planes.width);
    for (std::int64_t row = 0; row < planes.height; ++row)
        std::memcpy(picture.data[0] + row * picture.linesize[0], luma + row * planes.linesizeY, width);
    for (std::int64_t row = 0; row < planes.height / 2; ++row)
        std::memcpy(picture.data[1] + row * picture.linesize[1], chroma + row * planes.linesizeUV, width);
    picture.pts = planes.ptsUs / 1000;
    return true;
}

void VideoSession::encodeOnWorker(const Picture& picture, std::int64_t ptsUs) {
    if (!failed_ && encoder_) {
        lastSentPtsUs_ = ptsUs;
        const AVRational timeBase = encoder_->context().time_base;
        const bool encoded = encoder_->encode(
            *picture, [&](AVPacket& packet) { file_->writePacket(stream_, packet, timeBase); });
        if (!encoded) failOnWorker("libx264 failed to encode a picture");
    }
    release(picture);
}

void VideoSession::release(Picture picture) {
    // The freed picture goes to the oldest waiting request; ends waiting behind it follow in order.
    std::vector<std::pair<Waiting, Picture>> admitted;
    {
        std::lock_guard lock(mutex_);
        pool_.push_back(std::move(picture));
        while (!waiting_.empty()) {
            Waiting& next = waiting_.front();
            Picture slot;
            if (next.kind == Waiting::Kind::Picture) {
                if (pool_.empty()) break;
                slot = std::move(pool_.back());
                pool_.pop_back();
            }
            admitted.emplace_back(std::move(next), std::move(slot));
            waiting_.pop_front();
        }
    }
    for (auto& [request, slot] : admitted) {
        if (request.kind == Waiting::Kind::Picture)
            admit(std::move(slot), request.planes, *request.result);
        else
            postEnd(request.kind, std::move(request.result));
    }
}

void VideoSession::endOnWorker(bool drain) {
    if (drain && encoder_ && file_ && lastSentPtsUs_ && !failed_) {
        // The last picture lasts one frame: its end is the nearest millisecond to its time plus 1/fps.
        const double endUs = static_cast<double>(*lastSentPtsUs_) + 1e6 / static_cast<double>(options_.fps);
        const auto endMs = static_cast<std::int64_t>(std::llround(endUs / 1000.0));
        const AVRational timeBase = encoder_->context().time_base;
        const bool drained =
            encoder_->drain(endMs, [&](AVPacket& packet) { file_->writePacket(stream_, packet, timeBase); });
        if (!drained) failOnWorker("libx264 failed to finish the stream");
    }
    encoder_.reset();
    // Worker thread: ending the last stream of a closing file finishes it here and answers its close.
    if (file_ && stream_ >= 0) file_->endStream(stream_);
    streamEnded_ = true;
}

void VideoSession::failOnWorker(const std::string& why) {
    if (failed_.exchange(true)) return;
    printConsoleLine("VideoEncoder failed: " + why);
    // A file missing pictures must not look complete.
    if (file_) file_->fail("the video encoder failed: " + why);
}

}  // namespace host
