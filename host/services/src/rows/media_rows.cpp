#include "media_rows.h"

#include "media/decode_handler.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

void MediaRows::addRows(MethodTable& table) {
    const auto path = [] { return ArgumentRule::plain(ArgType::Text, refusals::invalidArgs()); };
    // Handles are ids of the handle registry: integers, never reals.
    const auto handle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::invalidArgs()); };
    table.add("readThumbnail", path(), [this](const Value& argument, MethodResult result) {
        readThumbnailForPath(argument, std::move(result));
    });
    table.add("parseMediaInfo", path(), [this](const Value& argument, MethodResult result) {
        parseMediaInfoForPath(argument, std::move(result));
    });
    // The argument is a MediaInfo handle, or a map of it ("handle") and the optional "forward" (boolean,
    // default false): true for a caller whose reads only go forward (an export's), whose decoder keeps fewer
    // decoded frames and answers the same.
    const auto decoderOf = [] {
        return ArgumentRule::plainOrMap(ArgType::Integer, {{"handle", ArgType::Integer}},
                                        refusals::invalidArgs());
    };
    table.add("createAudioDecoder", decoderOf(), [this](const Value& argument, MethodResult result) {
        createDecoderForType(argument, std::move(result), StreamKind::Audio);
    });
    table.add("createVideoDecoder", decoderOf(), [this](const Value& argument, MethodResult result) {
        createDecoderForType(argument, std::move(result), StreamKind::Video);
    });
    table.add("destroyDecoder", handle(), [this](const Value& argument, MethodResult result) {
        destroyDecoderForArguments(argument, std::move(result));
    });
    // The reads take numbers: integers or reals, read as integers.
    table.add("readAudioSamples",
              ArgumentRule::map(
                  {{"handle", ArgType::Number}, {"pts", ArgType::Number}, {"duration", ArgType::Number}},
                  refusals::invalidArgs(), refusals::invalidArgType()),
              [this](const Value& argument, MethodResult result) {
                  readAudioSamplesForArguments(argument, std::move(result));
              });
    table.add("readVideoFrame",
              ArgumentRule::map(
                  {{"handle", ArgType::Number}, {"format", ArgType::Number}, {"pts", ArgType::Number}},
                  refusals::invalidArgs(), refusals::invalidArgType()),
              [this](const Value& argument, MethodResult result) {
                  readVideoFrameForArguments(argument, std::move(result));
              });
}

// Platform thread -> a probe worker, which answers: the path and the result travel in the job.
void MediaRows::readThumbnailForPath(const Value& argument, MethodResult result) {
    probeWorkers_.post([path = argument.asString(), result](std::atomic<bool>* stopping) {
        result.success(MediaProbe::thumbnail(path, stopping));
    });
}

void MediaRows::parseMediaInfoForPath(const Value& argument, MethodResult result) {
    probeWorkers_.post([this, path = argument.asString(), result](std::atomic<bool>*) {
        result.success(probe_.mediaInfo(path));
    });
}

void MediaRows::createDecoderForType(const Value& argument, MethodResult result, StreamKind kind) {
    const ArgumentMap map(argument);
    const std::int64_t media = argument.isInt() ? argument.asInt() : map.integer("handle");
    const DecodeHandler::Reads reads =
        map.boolean("forward") ? DecodeHandler::Reads::Forward : DecodeHandler::Reads::AnyOrder;
    const ff::MovieCtx* movie = probe_.movie(media);
    std::shared_ptr<DecodeHandler> decoder =
        movie != nullptr ? DecodeHandler::open(*movie, kind, reads) : nullptr;
    if (!decoder) return result.success();
    result.success(handles_.add(std::move(decoder)));
}

// The id leaves the registry first, so no later call finds the decoder while it stops. stop() answers its
// leftover requests before this call's own null.
void MediaRows::destroyDecoderForArguments(const Value& argument, MethodResult result) {
    if (std::shared_ptr<DecodeHandler> decoder = handles_.remove<DecodeHandler>(argument.asInt()))
        decoder->stop();
    result.success();
}

// A handle that names no live decoder (one destroyed meanwhile) is answered like a request left when its
// decoder stopped.
void MediaRows::readAudioSamplesForArguments(const Value& argument, MethodResult result) {
    const ArgumentMap map(argument);
    const auto decoder = handles_.find<DecodeHandler>(map.numberAsInteger("handle"));
    if (!decoder) return result.respond(canceledAnswer());
    decoder->readAudioSamples(map.numberAsInteger("pts"), map.numberAsInteger("duration"), std::move(result));
}

void MediaRows::readVideoFrameForArguments(const Value& argument, MethodResult result) {
    const ArgumentMap map(argument);
    const auto decoder = handles_.find<DecodeHandler>(map.numberAsInteger("handle"));
    if (!decoder) return result.respond(canceledAnswer());
    // "format" is a 32-bit code: wider values keep their low 32 bits.
    decoder->readVideoFrame(map.numberAsInteger("pts"),
                            static_cast<std::int32_t>(map.numberAsInteger("format")), std::move(result));
}

}  // namespace host
