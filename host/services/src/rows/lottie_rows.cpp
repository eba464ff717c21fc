#include "lottie_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

void serviceMissing(const Value&, MethodResult result) {
    answerServiceMissing(result);
}

}  // namespace

void LottieRows::addRows(MethodTable& table) {
    const auto handle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::invalidArgs()); };
    table.add("createLottieDecoder", ArgumentRule::plain(ArgType::Text, refusals::invalidArgs()),
              serviceMissing);
    table.add("destroyLottieDecoder", handle(), serviceMissing);
    table.add("readLottieSize", handle(), serviceMissing);
    table.add("readLottieDuration", handle(), serviceMissing);
    // "pos" is a number: 0 and 1 may come as integers.
    table.add("readLottieFrame",
              ArgumentRule::map({{"handle", ArgType::Number}, {"pos", ArgType::Number}},
                                refusals::invalidArgs(), refusals::invalidArgType()),
              serviceMissing);
}

}  // namespace host
