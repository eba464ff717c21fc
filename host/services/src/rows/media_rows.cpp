#include "media_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

void serviceMissing(const Value&, MethodResult result) {
    answerServiceMissing(result);
}

}  // namespace

void MediaRows::addRows(MethodTable& table) {
    const auto path = [] { return ArgumentRule::plain(ArgType::Text, refusals::invalidArgs()); };
    // Handles are ids of the handle registry: integers, never reals.
    const auto handle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::invalidArgs()); };
    table.add("readThumbnail", path(), serviceMissing);
    table.add("parseMediaInfo", path(), serviceMissing);
    table.add("createAudioDecoder", handle(), serviceMissing);
    table.add("createVideoDecoder", handle(), serviceMissing);
    table.add("destroyDecoder", handle(), serviceMissing);
    // The reads take numbers: integers or reals, read as integers.
    table.add("readAudioSamples",
              ArgumentRule::map(
                  {{"handle", ArgType::Number}, {"pts", ArgType::Number}, {"duration", ArgType::Number}},
                  refusals::invalidArgs(), refusals::invalidArgType()),
              serviceMissing);
    table.add("readVideoFrame",
              ArgumentRule::map(
                  {{"handle", ArgType::Number}, {"format", ArgType::Number}, {"pts", ArgType::Number}},
                  refusals::invalidArgs(), refusals::invalidArgType()),
              serviceMissing);
}

}  // namespace host
