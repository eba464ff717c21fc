/*
 * Frames method calls and their answers as bytes, using the message codec for the values inside. A
 * call is the method name followed by its argument. An answer starts with an envelope byte that
 * tells success from error, and an empty answer means not implemented. Decoding requires the input
 * to end exactly after the last value.
 */
#include "embedder/standard_method_codec.h"

#include "embedder/standard_message_codec.h"

namespace embedder {
namespace {

constexpr std::uint8_t kSuccessEnvelope = 0;
constexpr std::uint8_t kErrorEnvelope = 1;

// Reports undecodable bytes as an ordinary error response, so callers of decodeResponse have one
// result type to handle.
MethodResponse malformed(const std::string& reason) {
    return MethodResponse::error(kErrorMalformed, "undecodable answer: " + reason);
}

}  // namespace

Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    Bytes out;
    StandardMessageCodec::encodeTo(Value(call.method), out);
    StandardMessageCodec::encodeTo(call.argument, out);
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(std::span<const std::uint8_t> bytes,
                                                                std::string* error) {
    detail::ValueReader reader(bytes);
    std::optional<Value> method = reader.readValue();
    if (method && !method->isString()) reader.fail("method name is not text");
    // After a failure nothing more is read, and the single check below covers both values.
    std::optional<Value> argument = reader.failed() ? std::nullopt : reader.readValue();
    if (argument && !reader.atEnd()) reader.fail("trailing bytes after the argument");
    if (reader.failed()) {
        if (error != nullptr) *error = reader.error();
        return std::nullopt;
    }
    // Both values exist here, because the reader gives back an empty optional only after recording
    // a failure.
    return MethodCall{method->asString(), std::move(*argument)};
}

// A success of true becomes 0, 1. An error with code "E", no message and null details becomes 1,
// 5, 1, 69, 0, 0.
Bytes StandardMethodCodec::encodeResponse(const MethodResponse& response) {
    Bytes out;
    switch (response.kind()) {
        case MethodResponse::Kind::Success:
            out.push_back(kSuccessEnvelope);
            StandardMessageCodec::encodeTo(response.value(), out);
            break;
        case MethodResponse::Kind::Error:
            out.push_back(kErrorEnvelope);
            StandardMessageCodec::encodeTo(Value(response.errorCode()), out);
            StandardMessageCodec::encodeTo(
                response.errorMessage() ? Value(*response.errorMessage()) : Value(), out);
            StandardMessageCodec::encodeTo(response.errorDetails(), out);
            break;
        case MethodResponse::Kind::NotImplemented:
            // Writes not even an envelope: the empty result is what decodeResponse recognises.
            break;
    }
    return out;
}

MethodResponse StandardMethodCodec::decodeResponse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return MethodResponse::notImplemented();
    detail::ValueReader reader(bytes);
    // Cannot be empty, as the input has at least one byte.
    const std::uint8_t envelope = *reader.readByte();
    if (envelope == kSuccessEnvelope) {
        std::optional<Value> value = reader.readValue();
        if (value && !reader.atEnd()) reader.fail("trailing bytes after the value");
        if (reader.failed()) return malformed(reader.error());
        return MethodResponse::success(std::move(*value));
    }
    if (envelope != kErrorEnvelope) return malformed("unknown envelope " + std::to_string(envelope));
    std::optional<Value> code = reader.readValue();
    if (code && !code->isString()) reader.fail("error code is not text");
    std::optional<Value> message = reader.failed() ? std::nullopt : reader.readValue();
    if (message && !message->isString() && !message->isNull()) reader.fail("error message is not text");
    std::optional<Value> details = reader.failed() ? std::nullopt : reader.readValue();
    if (details && !reader.atEnd()) reader.fail("trailing bytes after the details");
    if (reader.failed()) return malformed(reader.error());
    std::optional<std::string> text;
    // A null on the wire stays an absent message, distinct from an empty text.
    if (message->isString()) text = message->asString();
    return MethodResponse::error(code->asString(), std::move(text), std::move(*details));
}

}  // namespace embedder
