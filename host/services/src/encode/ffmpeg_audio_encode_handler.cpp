/*
 * Turns channel calls into operations on FFmpeg audio encoders kept in a shared handle registry.
 * Creation opens an encoder and answers with its registry id; later calls bring that id back, look
 * the encoder up and act on it. The argument helpers answer the call themselves when a check
 * fails, so a method that gets nothing back from them returns silently and the call still has one
 * answer.
 */
#include "encode/ffmpeg_audio_encode_handler.h"

#include "encode/audio_encoder_ffmpeg.h"
#include "encode/encode_handler_arguments.h"
#include "encode/packet_sink.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;
namespace arguments = encode_arguments;

namespace {

using Encoder = AudioEncoderFFmpeg;

// The encoder under a handle argument, or null after the answer.
std::shared_ptr<Encoder> encoderOf(const HandleRegistry& handles, const Value& argument,
                                   const MethodResult& result) {
    const std::optional<HandleRegistry::Id> id = arguments::handle(argument, result);
    // An empty id means the refusal has been sent, so the lookup, which may send its own, must not
    // run.
    return id ? arguments::find<Encoder>(handles, *id, result) : nullptr;
}

}  // namespace

void FFmpegAudioEncodeHandler::createAudioEncoderForArguments(const Value& argument,
                                                              const MethodResult& result) {
    if (!arguments::map(argument, {"sample_rate", "channel_num", "bitrate", "type"}, result)) return;
    const ArgumentMap map(argument);
    // The values are positional: type comes first here, unlike in the key list above.
    const AudioEncodeOption option{map.numberAsInteger("type"), map.numberAsInteger("sample_rate"),
                                   map.numberAsInteger("channel_num"), map.numberAsInteger("bitrate")};
    auto encoder = std::make_shared<Encoder>();
    // An id is given out only after Open succeeded; a failed encoder dies here with its one shared
    // pointer.
    if (!encoder->Open(option)) return result.error("INVALID_AUDIO_ENCODER_PARAM", "Open Encoder Failed");
    result.success(handles_.add(std::move(encoder)));
}

void FFmpegAudioEncodeHandler::destroyAudioEncoderForArguments(const Value& argument,
                                                               const MethodResult& result) {
    const std::optional<HandleRegistry::Id> id = arguments::handle(argument, result);
    if (!id) return;
    // The encoder leaves the registry before it is closed, and this pointer keeps it alive through
    // Close. Unlike find, remove gets no result to answer on, so the refusal is sent here.
    const std::shared_ptr<Encoder> encoder = handles_.remove<Encoder>(*id);
    if (!encoder) return refusals::invalidArgs().answer(result);
    encoder->Close();
    result.success();
}

void FFmpegAudioEncodeHandler::getExtraDataForArguments(const Value& argument, const MethodResult& result) {
    if (const std::shared_ptr<Encoder> encoder = encoderOf(handles_, argument, result))
        result.success(embedder::Bytes(encoder->extradata()));
}

void FFmpegAudioEncodeHandler::setWriterForArguments(const Value& argument, const MethodResult& result) {
    if (!arguments::map(argument, {"handle", "writer"}, result)) return;
    const ArgumentMap map(argument);
    const std::shared_ptr<Encoder> encoder =
        arguments::find<Encoder>(handles_, map.numberAsInteger("handle"), result);
    std::shared_ptr<PacketSink> writer;
    // The short circuit matters: a failed encoder lookup has answered already, so the writer
    // lookup must not answer again. Success comes back as a bool because a null writer (id 0) is
    // valid.
    if (!encoder || !arguments::writer(handles_, map.numberAsInteger("writer"), result, &writer)) return;
    encoder->SetWriter(std::move(writer));
    result.success();
}

void FFmpegAudioEncodeHandler::sendS16SamplesForArguments(const Value& argument, const MethodResult& result) {
    // "data" has a list of its own because it must be bytes, not a number; the dereference below
    // relies on that check.
    if (!arguments::map(argument, {"handle", "pts"}, result, {"data"})) return;
    const ArgumentMap map(argument);
    const std::shared_ptr<Encoder> encoder =
        arguments::find<Encoder>(handles_, map.numberAsInteger("handle"), result);
    if (!encoder) return;
    const embedder::Bytes& data = *map.bytes("data");
    result.success(encoder->SendS16Samples(data.data(), data.size(), map.numberAsInteger("pts")));
}

void FFmpegAudioEncodeHandler::flushForArguments(const Value& argument, const MethodResult& result) {
    if (const std::shared_ptr<Encoder> encoder = encoderOf(handles_, argument, result)) {
        encoder->Flush();
        result.success();
    }
}

}  // namespace host
