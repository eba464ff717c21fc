/*
 * Registers the audio encoder methods with their argument rules but no encoder behind them.
 * MethodTable::dispatch() applies the rule first, so malformed arguments get the argument error,
 * and a call that passes reaches serviceMissing and is answered not-implemented. Flush is the
 * exception and answers success.
 */
#include "audio_encoder_rows.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

void serviceMissing(const Value&, MethodResult result) {
    answerServiceMissing(result);
}

// Other type numbers are refused by the rule, before the not-implemented answer.
bool isKnownType(const Value& type) {
    return type.asInt() == 1 || type.asInt() == 2;  // 1 AAC, 2 16-bit linear PCM
}

}  // namespace

// Uses the same method names as AudioEncoderHandler; MethodTable::add() throws on a repeated name,
// so one table can take only one of the two.
void AudioEncoderRows::addRows(MethodTable& table) {
    const auto unusedHandle = [] { return ArgumentRule::plain(ArgType::Integer, refusals::argumentError()); };
    table.add("createAudioEncoder",
              ArgumentRule::map({{"type", ArgType::Integer, isKnownType},
                                 {"sample_rate", ArgType::Integer},
                                 {"channel_num", ArgType::Integer},
                                 {"bitrate", ArgType::Integer}},
                                refusals::argumentError()),
              serviceMissing);
    // No rule to fail here: any argument leads to not-implemented.
    table.add("destroyAudioEncoder", ArgumentRule::ignored(), serviceMissing);
    table.add("audioEncoderGetExtraData", unusedHandle(), serviceMissing);
    table.add("audioEncoderSetWriter",
              ArgumentRule::map({{"handle", ArgType::Integer}, {"writer", ArgType::Integer}},
                                refusals::argumentError()),
              serviceMissing);
    table.add(
        "audioEncoderSendS16Samples",
        ArgumentRule::map({{"handle", ArgType::Integer}, {"pts", ArgType::Integer}, {"data", ArgType::Bytes}},
                          refusals::argumentError()),
        serviceMissing);
    // Blocks are encoded as they arrive; there is nothing to flush.
    table.add("audioEncoderFlush", unusedHandle(),
              [](const Value&, MethodResult result) { result.success(); });
}

}  // namespace host
