#pragma once

#include "embedder/method_result.h"
#include "embedder/value.h"
#include "host/handle_registry.h"

namespace host {

// Channel-call handlers over AudioEncoderFFmpeg, one per call kind, each answering exactly once. As for
// FFmpegVideoEncodeHandler: the host's dispatcher routes nothing here, encoders are registry ids entered as
// AudioEncoderFFmpeg and writers as PacketSink, and the arguments are checked the same way.
class FFmpegAudioEncodeHandler {
  public:
    explicit FFmpegAudioEncodeHandler(HandleRegistry& handles) : handles_(handles) {}

    // {"sample_rate", "channel_num", "bitrate" (bit/s), "type" (2 MP3, else AAC)}: the new encoder's id, or
    // the error "INVALID_AUDIO_ENCODER_PARAM" / "Open Encoder Failed".
    void createAudioEncoderForArguments(const embedder::Value& arguments,
                                        const embedder::MethodResult& result);
    // Handle: closes the encoder and forgets it; null.
    void destroyAudioEncoderForArguments(const embedder::Value& arguments,
                                         const embedder::MethodResult& result);
    // Handle: the codec's header bytes.
    void getExtraDataForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);
    // {"handle", "writer"}: the writer's id, or 0 for none; null.
    void setWriterForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);
    // {"handle", "data" (bytes of interleaved 16-bit samples), "pts" (index of the first sample frame)}:
    // SendS16Samples's integer; "data" that is not bytes is "INVALID_ARG_TYPE".
    void sendS16SamplesForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);
    // Handle: encodes what is left and ends the stream; null.
    void flushForArguments(const embedder::Value& arguments, const embedder::MethodResult& result);

  private:
    HandleRegistry& handles_;
};

}  // namespace host
