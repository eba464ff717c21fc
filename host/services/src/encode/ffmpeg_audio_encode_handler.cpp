#include "encode/ffmpeg_audio_encode_handler.h"

#include "encode/audio_encoder_ffmpeg.h"
#include "encode/encode_handler_arguments.h"
#include "encode/packet_sink.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;
namespace arguments = encode_arguments;

using Encoder = AudioEncoderFFmpeg;

void FFmpegAudioEncodeHandler::createAudioEncoderForArguments(const Value& argument,
                                                              const MethodResult& result) {
    if (!arguments::map(argument, {"sample_rate", "channel_num", "bitrate", "type"}, result)) return;
    const ArgumentMap map(argument);
    const AudioEncodeOption option{map.numberAsInteger("type"), map.numberAsInteger("sample_rate"),
                                   map.numberAsInteger("channel_num"), map.numberAsInteger("bitrate")};
    auto encoder = std::make_shared<Encoder>();
    if (!encoder->Open(option)) return result.error("INVALID_AUDIO_ENCODER_PARAM", "Open Encoder Failed");
    result.success(handles_.add(std::move(encoder)));
}

void FFmpegAudioEncodeHandler::destroyAudioEncoderForArguments(const Value& argument,
                                                               const MethodResult& result) {
    arguments::destroyEncoder<Encoder>(handles_, argument, result);
}

void FFmpegAudioEncodeHandler::getExtraDataForArguments(const Value& argument, const MethodResult& result) {
    if (const std::shared_ptr<Encoder> encoder = arguments::encoderOf<Encoder>(handles_, argument, result))
        result.success(embedder::Bytes(encoder->extradata()));
}

void FFmpegAudioEncodeHandler::setWriterForArguments(const Value& argument, const MethodResult& result) {
    arguments::setEncoderWriter<Encoder>(handles_, argument, result);
}

void FFmpegAudioEncodeHandler::sendS16SamplesForArguments(const Value& argument, const MethodResult& result) {
    if (!arguments::map(argument, {"handle", "pts"}, result, {"data"})) return;
    const ArgumentMap map(argument);
    const std::shared_ptr<Encoder> encoder =
        arguments::find<Encoder>(handles_, map.numberAsInteger("handle"), result);
    if (!encoder) return;
    const embedder::Bytes& data = *map.bytes("data");
    result.success(encoder->SendS16Samples(data.data(), data.size(), map.numberAsInteger("pts")));
}

void FFmpegAudioEncodeHandler::flushForArguments(const Value& argument, const MethodResult& result) {
    if (const std::shared_ptr<Encoder> encoder = arguments::encoderOf<Encoder>(handles_, argument, result)) {
        encoder->Flush();
        result.success();
    }
}

}  // namespace host
