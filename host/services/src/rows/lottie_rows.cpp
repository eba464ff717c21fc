#include "lottie_rows.h"

#include "lottie/lottie_handler.h"
#include "media/decode_requests.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

void LottieRows::addRows(MethodTable& table) {
    const auto handle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::invalidArgs()); };
    table.add("createLottieDecoder", ArgumentRule::plain(ArgType::Text, refusals::invalidArgs()),
              [this](const Value& argument, MethodResult result) {
                  createLottieDecoderForArguments(argument, std::move(result));
              });
    table.add("destroyLottieDecoder", handle(), [this](const Value& argument, MethodResult result) {
        destroyLottieDecoderForArguments(argument, std::move(result));
    });
    table.add("readLottieSize", handle(), [this](const Value& argument, MethodResult result) {
        getSizeForArguments(argument, std::move(result));
    });
    table.add("readLottieDuration", handle(), [this](const Value& argument, MethodResult result) {
        getDurationForArguments(argument, std::move(result));
    });
    // "pos" is a number: 0 and 1 may come as integers.
    table.add("readLottieFrame",
              ArgumentRule::map({{"handle", ArgType::Number}, {"pos", ArgType::Number}},
                                refusals::invalidArgs(), refusals::invalidArgType()),
              [this](const Value& argument, MethodResult result) {
                  readFrameForArguments(argument, std::move(result));
              });
}

// Loading runs here, on the platform thread; a file that does not load answers null.
void LottieRows::createLottieDecoderForArguments(const Value& argument, MethodResult result) {
    std::unique_ptr<LottieAnimation> animation = LottieAnimation::load(argument.asString());
    if (!animation) return result.success();
    result.success(handles_.add(std::make_shared<LottieHandler>(std::move(animation))));
}

// The id leaves the registry first; stop() answers a leftover request before this call's own null.
void LottieRows::destroyLottieDecoderForArguments(const Value& argument, MethodResult result) {
    if (std::shared_ptr<LottieHandler> decoder = handles_.remove<LottieHandler>(argument.asInt()))
        decoder->stop();
    result.success();
}

// A handle that names no live decoder answers null, which the UI reads as the zero size and length.
void LottieRows::getSizeForArguments(const Value& argument, MethodResult result) {
    const auto decoder = handles_.find<LottieHandler>(argument.asInt());
    if (!decoder) return result.success();
    result.success(Value(
        Value::Map{{"width", decoder->animation().width()}, {"height", decoder->animation().height()}}));
}

void LottieRows::getDurationForArguments(const Value& argument, MethodResult result) {
    const auto decoder = handles_.find<LottieHandler>(argument.asInt());
    if (!decoder) return result.success();
    result.success(decoder->animation().durationMs());
}

// A handle that names no live decoder is answered like a request left when its decoder stopped.
void LottieRows::readFrameForArguments(const Value& argument, MethodResult result) {
    const ArgumentMap map(argument);
    const auto decoder = handles_.find<LottieHandler>(map.numberAsInteger("handle"));
    if (!decoder) return result.respond(canceledAnswer());
    decoder->readFrame(map.number("pos"), std::move(result));
}

}  // namespace host
