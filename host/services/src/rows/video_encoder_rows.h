#pragma once

#include <memory>

#include "host/handle_registry.h"
#include "host/method_table.h"

namespace embedder {
class EventLoopThread;
}

namespace host {

class MediaWriter;
class VideoSession;

// The video encoder rows: the host's one H.264 encoder, fed NV12 pictures, whose stream goes into the one
// media writer's file. Its handle is a registry id; later calls reach the one encoder whatever handle they
// carry. Platform thread; encoding runs on the encode worker, made with the first encoder and joined here.
class VideoEncoderRows {
  public:
    // threadsPerFourCores: libx264's frame threads per four cores (H264Encoder::open).
    VideoEncoderRows(HandleRegistry& handles, MediaWriter& writer, int threadsPerFourCores);
    ~VideoEncoderRows();
    VideoEncoderRows(const VideoEncoderRows&) = delete;
    VideoEncoderRows& operator=(const VideoEncoderRows&) = delete;

    void addRows(MethodTable& table);

  private:
    void create(const embedder::Value& argument, const embedder::MethodResult& result);
    void destroy(const embedder::MethodResult& result);
    void setWriter(const embedder::MethodResult& result);
    void send(const embedder::Value& argument, embedder::MethodResult result);

    HandleRegistry& handles_;
    MediaWriter& writer_;  // the writer rows' own; they outlive these rows
    const int threadsPerFourCores_;
    std::unique_ptr<embedder::EventLoopThread> worker_;
    std::shared_ptr<VideoSession> session_;  // the current encoder, or null
    HandleRegistry::Id sessionId_ = 0;
};

}  // namespace host
