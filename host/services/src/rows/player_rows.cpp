#include "player_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

void serviceMissing(const Value&, MethodResult result) {
    answerServiceMissing(result);
}

}  // namespace

void PlayerRows::addRows(MethodTable& table) {
    const auto handle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::invalidArgs()); };
    table.add("createAudioPlayer", ArgumentRule::ignored(), serviceMissing);
    table.add("destroyAudioPlayer", handle(), serviceMissing);
    table.add("audioPlayerStart", handle(), serviceMissing);
    table.add("audioPlayerStop", handle(), serviceMissing);
    table.add("audioPlayerWriteBuffer",
              ArgumentRule::map({{"handle", ArgType::Integer}, {"buffer", ArgType::Bytes}},
                                refusals::invalidArgs()),
              serviceMissing);
    table.add("audioPlayerGetProgress", handle(), serviceMissing);
    table.add("audioPlayerGetBufferSamples", handle(), serviceMissing);
}

}  // namespace host
