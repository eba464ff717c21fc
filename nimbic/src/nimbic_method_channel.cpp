#include "nimbic/nimbic_method_channel.h"

#include "nimbic/platform_exception.h"

namespace nimbic {

namespace {

using embedder::MethodResponse;
using embedder::Value;

// One call and its answer: an integer, none for null; every other answer is the caller's error. The channel
// is taken by value so that the call survives the client object.
embedder::Task<std::optional<std::int64_t>> callForInteger(embedder::MethodChannel channel,
                                                           std::string method, Value argument) {
    const MethodResponse response = co_await channel.call(method, std::move(argument));
    if (response.isNotImplemented()) throw MissingPluginException(method);
    if (response.isError())
        throw PlatformException(response.errorCode(), response.errorMessage(), response.errorDetails());
    const Value& value = response.value();
    if (value.isNull()) co_return std::nullopt;
    if (!value.isInt())
        throw PlatformException("unexpected-answer", "\"" + method + "\" answered " + value.toDebugString(),
                                value);
    co_return value.asInt();
}

Value idArgument(std::int64_t textureId) {
    return Value(Value::Map{{"id", Value(textureId)}});
}

}  // namespace

MethodChannelNimbic::MethodChannelNimbic(const embedder::Messenger& messenger)
    : channel_(messenger, "nimbic") {}

embedder::Task<std::optional<std::int64_t>> MethodChannelNimbic::registerTexture() {
    return callForInteger(channel_, "registerTexture", Value());
}

embedder::Task<std::optional<std::int64_t>> MethodChannelNimbic::output(std::int64_t textureId) {
    return callForInteger(channel_, "output", idArgument(textureId));
}

embedder::Task<std::optional<std::int64_t>> MethodChannelNimbic::unregisterTexture(std::int64_t textureId) {
    return callForInteger(channel_, "unregisterTexture", idArgument(textureId));
}

}  // namespace nimbic
