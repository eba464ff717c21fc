#include "video_encoder_rows.h"

#include "embedder/event_loop_thread.h"
#include "encode/media_writer.h"
#include "encode/video_session.h"
#include "host/console_line.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

// The planes are read in this process while the call runs: a luma row holds `width` bytes, a chroma row
// `width` bytes of interleaved U and V, so both strides must cover the width and the size must be real.
bool planesFit(const Value& argument) {
    const ArgumentMap planes(argument);
    const std::int64_t width = planes.integer("width");
    return width > 0 && planes.integer("height") > 0 && planes.integer("linesize_y") >= width &&
           planes.integer("linesize_uv") >= width;
}

}  // namespace

VideoEncoderRows::VideoEncoderRows(HandleRegistry& handles, MediaWriter& writer, int threadsPerFourCores)
    : handles_(handles), writer_(writer), threadsPerFourCores_(threadsPerFourCores) {}

VideoEncoderRows::~VideoEncoderRows() {
    // Jobs not yet run are dropped with the worker (their callers get no answer: the host is going away).
    if (session_) handles_.remove<VideoSession>(sessionId_);
    session_.reset();
    if (worker_) worker_->stop();
}

void VideoEncoderRows::addRows(MethodTable& table) {
    table.add("createVideoEncoder",
              ArgumentRule::map({{"width", ArgType::Integer},
                                 {"height", ArgType::Integer},
                                 {"fps", ArgType::Integer},
                                 {"bitrate", ArgType::Integer},
                                 {"key_frame_interval", ArgType::Integer}},
                                refusals::argumentError()),
              [this](const Value& argument, MethodResult result) { create(argument, result); });
    table.add("destroyVideoEncoder", ArgumentRule::ignored(),
              [this](const Value&, MethodResult result) { destroy(result); });
    // Parameter-set stubs, the same before and after an encoder opens: the writer takes the real ones from
    // the encoder; the UI only passes these on.
    table.add("videoEncoderGetSps", ArgumentRule::ignored(), [](const Value&, MethodResult result) {
        result.success(embedder::Bytes{0x00, 0x00, 0x01, 0x67});
    });
    table.add("videoEncoderGetPps", ArgumentRule::ignored(), [](const Value&, MethodResult result) {
        result.success(embedder::Bytes{0x00, 0x00, 0x01, 0x68});
    });
    table.add("videoEncoderSetWriter", ArgumentRule::ignored(),
              [this](const Value&, MethodResult result) { setWriter(result); });
    // Pictures are encoded as they arrive; the encoder's destroy writes what it still holds.
    table.add("videoEncoderFlush", ArgumentRule::ignored(),
              [](const Value&, MethodResult result) { result.success(); });
    table.add("videoEncoderSendNV12Frame",
              ArgumentRule::map({{"data_y", ArgType::Integer, isNonZeroInteger},
                                 {"linesize_y", ArgType::Integer},
                                 {"data_uv", ArgType::Integer, isNonZeroInteger},
                                 {"linesize_uv", ArgType::Integer},
                                 {"width", ArgType::Integer},
                                 {"height", ArgType::Integer},
                                 {"pts", ArgType::Integer}},
                                refusals::argumentError())
                  .also(planesFit),
              [this](const Value& argument, MethodResult result) { send(argument, std::move(result)); });
}

void VideoEncoderRows::create(const Value& argument, const MethodResult& result) {
    const ArgumentMap map(argument);
    const VideoEncodeOption option{map.integer("width"), map.integer("height"), map.integer("fps"),
                                   map.integer("bitrate"), map.integer("key_frame_interval")};
    // A new encoder replaces the current one, which is dropped without finishing.
    if (session_) {
        session_->abandon();
        handles_.remove<VideoSession>(sessionId_);
        session_.reset();
        sessionId_ = 0;
    }
    if (!worker_) worker_ = std::make_unique<embedder::EventLoopThread>("video-encode");
    std::string error;
    session_ = VideoSession::open(option, threadsPerFourCores_, worker_->loop(), &error);
    if (!session_) {
        printConsoleLine("VideoEncoder open failed: " + error);
        result.success(0);
        return;
    }
    sessionId_ = handles_.add(session_);
    result.success(sessionId_);
}

void VideoEncoderRows::destroy(const MethodResult& result) {
    if (!session_) {
        result.success();
        return;
    }
    handles_.remove<VideoSession>(sessionId_);
    const std::shared_ptr<VideoSession> session = std::move(session_);
    session_.reset();
    sessionId_ = 0;
    session->finish(result);  // answered once what libx264 still holds is written
}

void VideoEncoderRows::setWriter(const MethodResult& result) {
    if (!session_) {
        printConsoleLine("addInput videoInput:false");
    } else if (!session_->isRunning()) {
        const bool running = session_->attach(writer_.file());
        printConsoleLine(std::string("addInput videoInput:") + (running ? "true" : "false"));
    }
    result.success();
}

void VideoEncoderRows::send(const Value& argument, MethodResult result) {
    if (!session_) {
        result.success(0);
        return;
    }
    const ArgumentMap map(argument);
    const Nv12Planes planes{static_cast<std::uintptr_t>(map.integer("data_y")),
                            map.integer("linesize_y"),
                            static_cast<std::uintptr_t>(map.integer("data_uv")),
                            map.integer("linesize_uv"),
                            map.integer("width"),
                            map.integer("height"),
                            map.integer("pts")};
    session_->submit(planes, std::move(result));
}

}  // namespace host
