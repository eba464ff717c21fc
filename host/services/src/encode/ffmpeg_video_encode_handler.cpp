/*
 * Turns channel calls into operations on FFmpeg video encoders kept in a shared handle registry.
 * Creation stores an opened encoder and answers with its id, and the later calls find it again by
 * that id to read its headers, set its writer, feed it pictures or end it. The argument helpers
 * send the refusal themselves, so an early return after them carries no answer. Pictures arrive as
 * raw addresses, which is why the frame call checks far more than the others before it touches the
 * encoder.
 */
#include "encode/ffmpeg_video_encode_handler.h"

#include <limits>

#include "encode/encode_handler_arguments.h"
#include "encode/packet_sink.h"
#include "encode/video_encoder_ffmpeg.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;
namespace arguments = encode_arguments;

namespace {

using Encoder = VideoEncoderFFmpeg;

// Tells whether a 64-bit channel number survives the cast to int. Without it a line size of
// 4294969216 (2^32 + 1920) would wrap to 1920 in the usual conversion and pass for a plausible
// one.
bool fitsInt(std::int64_t value) {
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// The encoder under a handle argument, or null after the answer.
std::shared_ptr<Encoder> encoderOf(const HandleRegistry& handles, const Value& argument,
                                   const MethodResult& result) {
    const std::optional<HandleRegistry::Id> id = arguments::handle(argument, result);
    // No id means the call has been answered, so find, which may answer too, is skipped.
    return id ? arguments::find<Encoder>(handles, *id, result) : nullptr;
}

}  // namespace

void FFmpegVideoEncodeHandler::createVideoEncoderForArguments(const Value& argument,
                                                              const MethodResult& result) {
    if (!arguments::map(argument, {"width", "height", "fps", "bitrate", "key_frame_interval"}, result))
        return;
    const ArgumentMap map(argument);
    // Positional values: their order must stay that of VideoEncodeOption's fields.
    const VideoEncodeOption option{map.numberAsInteger("width"), map.numberAsInteger("height"),
                                   map.numberAsInteger("fps"), map.numberAsInteger("bitrate"),
                                   map.numberAsInteger("key_frame_interval")};
    auto encoder = std::make_shared<Encoder>();
    // A failed encoder is never entered in the registry, so an id handed out by this method
    // belongs to an opened one.
    if (!encoder->Open(option)) return result.error("INVALID_VIDEO_ENCODER_PARAM", "Open Encoder Failed");
    result.success(handles_.add(std::move(encoder)));
}

void FFmpegVideoEncodeHandler::destroyVideoEncoderForArguments(const Value& argument,
                                                               const MethodResult& result) {
    const std::optional<HandleRegistry::Id> id = arguments::handle(argument, result);
    if (!id) return;
    // Removal comes before Close, with this pointer holding the encoder meanwhile. A null result
    // covers an id that yields no encoder of this type, and remove leaves that answer to this
    // method.
    const std::shared_ptr<Encoder> encoder = handles_.remove<Encoder>(*id);
    if (!encoder) return refusals::invalidArgs().answer(result);
    encoder->Close();
    result.success();
}

void FFmpegVideoEncodeHandler::getSpsForArguments(const Value& argument, const MethodResult& result) {
    // When the lookup gives null it has answered, so no else branch is needed; an answer there
    // would be the second.
    if (const std::shared_ptr<Encoder> encoder = encoderOf(handles_, argument, result))
        result.success(embedder::Bytes(encoder->sps()));
}

void FFmpegVideoEncodeHandler::getPpsForArguments(const Value& argument, const MethodResult& result) {
    if (const std::shared_ptr<Encoder> encoder = encoderOf(handles_, argument, result))
        result.success(embedder::Bytes(encoder->pps()));
}

void FFmpegVideoEncodeHandler::setWriterForArguments(const Value& argument, const MethodResult& result) {
    if (!arguments::map(argument, {"handle", "writer"}, result)) return;
    const ArgumentMap map(argument);
    const std::shared_ptr<Encoder> encoder =
        arguments::find<Encoder>(handles_, map.numberAsInteger("handle"), result);
    std::shared_ptr<PacketSink> writer;
    // The encoder is tested first so that the writer lookup cannot add a second answer to a failed
    // call. On success writer may still be null, which detaches the current one.
    if (!encoder || !arguments::writer(handles_, map.numberAsInteger("writer"), result, &writer)) return;
    encoder->SetWriter(std::move(writer));
    result.success();
}

void FFmpegVideoEncodeHandler::sendNV12FrameForArguments(const Value& argument, const MethodResult& result) {
    // All eight values are numbers, the planes included, since they travel as addresses and not as
    // bytes.
    if (!arguments::map(
            argument, {"handle", "data_y", "linesize_y", "data_uv", "linesize_uv", "width", "height", "pts"},
            result))
        return;
    const ArgumentMap map(argument);
    const std::shared_ptr<Encoder> encoder =
        arguments::find<Encoder>(handles_, map.numberAsInteger("handle"), result);
    if (!encoder) return;
    // The values stay 64 bits wide until they are checked; narrowing them first would hide an
    // overflow from the checks.
    const std::int64_t dataY = map.numberAsInteger("data_y");
    const std::int64_t dataUV = map.numberAsInteger("data_uv");
    const std::int64_t linesizeY = map.numberAsInteger("linesize_y");
    // An NV12 chroma row holds width / 2 pairs of U and V bytes, as many bytes as a luma row, so
    // both line sizes are held against the same width. For a width of 1920 a line size of 2048
    // (padded rows) passes and 1900 is refused.
    const std::int64_t linesizeUV = map.numberAsInteger("linesize_uv");
    const std::int64_t width = map.numberAsInteger("width");
    const std::int64_t height = map.numberAsInteger("height");
    // The planes are read in this process: both must exist, cover the width, and be of the encoder's size.
    if (dataY == 0 || dataUV == 0 || !fitsInt(linesizeY) || !fitsInt(linesizeUV) || width <= 0 ||
        linesizeY < width || linesizeUV < width || !encoder->hasSize(width, height))
        return refusals::invalidArgs().answer(result);
    // Width needs no range check of its own for the cast: it is positive and at most linesizeY,
    // which fits an int. Height rests on hasSize. The caller must keep both planes readable until
    // this call returns.
    const int answer =
        encoder->SendNV12Frame(reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(dataY)),
                               static_cast<int>(linesizeY),
                               reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(dataUV)),
                               static_cast<int>(linesizeUV), static_cast<int>(width),
                               static_cast<int>(height), map.numberAsInteger("pts"));
    result.success(answer);
}

void FFmpegVideoEncodeHandler::flushForArguments(const Value& argument, const MethodResult& result) {
    // Flush runs before the answer, so the caller hears of success only after it has returned.
    if (const std::shared_ptr<Encoder> encoder = encoderOf(handles_, argument, result)) {
        encoder->Flush();
        result.success();
    }
}

}  // namespace host
