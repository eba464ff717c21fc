#pragma once

#include "embedder/method_result.h"
#include "embedder/value.h"
#include "host/handle_registry.h"

namespace host {

// Channel-call handlers over VideoEncoderFFmpeg, one per call kind, each answering exactly once. The host's
// dispatcher routes none of the channel's methods here (its video encoder rows stand on H264Encoder); a
// caller that wants encoders whose packets go to its own sink routes calls to these. Encoders and writers
// are ids of the handle registry: an encoder is entered as VideoEncoderFFmpeg, a writer as PacketSink.
//
// Arguments: a handle is an integer ("INVALID_ARGS" / "Invalid arguments" otherwise, also for an id that
// names no encoder); a map's keys must be present and numbers ("INVALID_ARG_TYPE" / "Invalid argument
// TYPE"), reals read as integers; anything else that is not a map is "INVALID_ARGS". The calls of one
// encoder come from one thread at a time.
class FFmpegVideoEncodeHandler {
  public:
    explicit FFmpegVideoEncodeHandler(HandleRegistry& handles) : handles_(handles) {}

    // {"width", "height", "fps", "bitrate" (bit/s), "key_frame_interval" (s)}: the new encoder's id, or the
    // error "INVALID_VIDEO_ENCODER_PARAM" / "Open Encoder Failed".
    void createVideoEncoderForArguments(const embedder::Value& arguments,
                                        const embedder::MethodResult& result);
    // Handle: closes the encoder and forgets it; null.
    void destroyVideoEncoderForArguments(const embedder::Value& arguments,
                                         const embedder::MethodResult& result);
    // Handle: the parameter set's bytes (NAL header byte first, no start code).
    void getSpsForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);
    void getPpsForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);
    // {"handle", "writer"}: the writer's id, or 0 for none; null.
    void setWriterForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);
    // {"handle", "data_y", "linesize_y", "data_uv", "linesize_uv", "width", "height", "pts" (µs)}: the planes
    // are addresses in this process, read before the answer. Answers SendNV12Frame's integer; planes that are
    // 0, narrower than the width or of another size than the encoder's are "INVALID_ARGS".
    void sendNV12FrameForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);
    // Handle: ends the stream, every packet to the writer; null.
    void flushForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);

  private:
    HandleRegistry& handles_;
};

}  // namespace host
