/*
 * Gives the handler of one method call its ways to answer: each builds a MethodResponse, which
 * respond encodes to bytes and hands to the reply. The channel and method names serve the log line
 * written when an answer cannot be sent.
 */
#include "embedder/method_result.h"

#include "embedder/log.h"
#include "embedder/standard_method_codec.h"

namespace embedder {

MethodResult::MethodResult(std::string channel, std::string method, BinaryReply reply)
    : channel_(std::move(channel)), method_(std::move(method)), reply_(std::move(reply)) {}

void MethodResult::success(Value value) const {
    respond(MethodResponse::success(std::move(value)));
}

void MethodResult::error(std::string code, std::optional<std::string> message, Value details) const {
    respond(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() const {
    respond(MethodResponse::notImplemented());
}

void MethodResult::respond(const MethodResponse& response) const {
    respond(response, {});
}

void MethodResult::respond(const MethodResponse& response, BinaryReply::Undelivered undelivered) const {
    // The response is encoded before the reply is asked, so even a refused answer costs an
    // encoding. A refusal without cancellation is taken to mean that an earlier answer went out.
    if (reply_.send(StandardMethodCodec::encodeResponse(response), std::move(undelivered))) return;
    if (reply_.canceled()) return;  // the caller stopped listening (the engine ended): nobody to tell
    logMessage(LogLevel::Error, "channel " + channel_ + ": \"" + method_ + "\" was answered twice; " +
                                    response.toDebugString() + " is dropped");
}

}  // namespace embedder
