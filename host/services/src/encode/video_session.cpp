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

std::shared_ptr<VideoSession> VideoSession::open(const VideoEncodeOptions& options,
                                                 std::shared_ptr<embedder::EventLoop> worker,
                                                 std::string* error) {
    std::unique_ptr<H264Encoder> encoder = H264Encoder::open(options, error);
    if (!encoder) return nullptr;
    std::shared_ptr<VideoSession> session(new VideoSession(options, std::move(encoder), std::move(worker)));
    AVFrame* frame = session->frame_;
    if (frame == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    frame->format = AV_PIX_FMT_NV12;
    frame->width = static_cast<int>(options.width);
    frame->height = static_cast<int>(options.height);
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    if (av_frame_get_buffer(frame, 0) < 0) {
        *error = "out of memory";
        return nullptr;
    }
    return session;
}

VideoSession::VideoSession(const VideoEncodeOptions& options, std::unique_ptr<H264Encoder> encoder,
                           std::shared_ptr<embedder::EventLoop> worker)
    : options_(options), worker_(std::move(worker)), encoder_(std::move(encoder)), frame_(av_frame_alloc()) {}

VideoSession::~VideoSession() {
    // The last holder: a stream that no job ended (the host shutting down) must not keep a close waiting.
    if (file_ && stream_ >= 0 && !streamEnded_) file_->endStream(stream_);
    av_frame_free(&frame_);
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
    // Platform thread -> worker: the job carries the caller's plane addresses, valid until it answers.
    const bool posted =
        worker_->post([self = shared_from_this(), planes, result, file = file_, stream = stream_] {
            self->encodeOnWorker(planes, result, file, stream);
        });
    if (!posted) result.success(0);
}

void VideoSession::finish(std::optional<MethodResult> result) {
    if (ending_) {
        // Answered behind the end already posted.
        if (result && !worker_->post([result = *result] { result.success(); })) result->success();
        return;
    }
    ending_ = true;
    const bool posted = worker_->post([self = shared_from_this(), result, file = file_, stream = stream_] {
        self->endOnWorker(true, file, stream);
        if (result) result->success();
    });
    if (!posted && result) result->success();
}

void VideoSession::abandon() {
    if (ending_) return;
    ending_ = true;
    worker_->post([self = shared_from_this(), file = file_, stream = stream_] {
        self->endOnWorker(false, file, stream);
    });
}

void VideoSession::encodeOnWorker(const Nv12Planes& planes, const MethodResult& result,
                                  const std::shared_ptr<OutputFile>& file, int stream) {
    if (failed_ || !encoder_) {
        result.success(0);
        return;
    }
    if (!copyPlanes(planes)) {
        result.success(0);
        failOnWorker("no memory for a picture", file.get());
        return;
    }
    result.success(1);  // the planes are ours now; the caller may render the next picture
    frame_->pts = planes.ptsUs / 1000;
    lastSentPtsUs_ = planes.ptsUs;
    const AVRational timeBase = encoder_->context().time_base;
    const bool encoded =
        encoder_->encode(*frame_, [&](AVPacket& packet) { file->writePacket(stream, packet, timeBase); });
    if (!encoded) failOnWorker("libx264 failed to encode a picture", file.get());
}

void VideoSession::endOnWorker(bool drain, const std::shared_ptr<OutputFile>& file, int stream) {
    if (drain && encoder_ && file && lastSentPtsUs_ && !failed_) {
        // The last picture lasts one frame: its end is the nearest millisecond to its time plus 1/fps.
        const double endUs = static_cast<double>(*lastSentPtsUs_) + 1e6 / static_cast<double>(options_.fps);
        const auto endMs = static_cast<std::int64_t>(std::llround(endUs / 1000.0));
        const AVRational timeBase = encoder_->context().time_base;
        const bool drained =
            encoder_->drain(endMs, [&](AVPacket& packet) { file->writePacket(stream, packet, timeBase); });
        if (!drained) failOnWorker("libx264 failed to finish the stream", file.get());
    }
    encoder_.reset();
    if (file && stream >= 0) file->endStream(stream);
    streamEnded_ = true;
}

bool VideoSession::copyPlanes(const Nv12Planes& planes) {
    if (av_frame_make_writable(frame_) < 0) return false;
    // Rows of `width` bytes: luma at full height, interleaved chroma at half height.
    const auto* luma = reinterpret_cast<const std::uint8_t*>(planes.dataY);
    const auto* chroma = reinterpret_cast<const std::uint8_t*>(planes.dataUV);
    const auto width = static_cast<std::size_t>(planes.width);
    for (std::int64_t row = 0; row < planes.height; ++row)
        std::memcpy(frame_->data[0] + row * frame_->linesize[0], luma + row * planes.linesizeY, width);
    for (std::int64_t row = 0; row < planes.height / 2; ++row)
        std::memcpy(frame_->data[1] + row * frame_->linesize[1], chroma + row * planes.linesizeUV, width);
    return true;
}

void VideoSession::failOnWorker(const std::string& why, OutputFile* file) {
    if (failed_.exchange(true)) return;
    printConsoleLine("VideoEncoder failed: " + why);
    // A file missing pictures must not look complete.
    if (file != nullptr) file->fail("the video encoder failed: " + why);
}

}  // namespace host
