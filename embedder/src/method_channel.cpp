/*
 * Carries method calls over a Messenger as bytes, using StandardMethodCodec in both directions.
 * The calling side encodes the call and decodes the reply; the handling side decodes the call,
 * wraps the reply in a MethodResult and turns an exception from the handler into an error answer.
 * Undecodable calls are answered with an error and do not reach the handler.
 */
#include "embedder/method_channel.h"

#include <exception>

#include "embedder/event_loop.h"
#include "embedder/log.h"
#include "embedder/messenger.h"
#include "embedder/standard_method_codec.h"

namespace embedder {
namespace {

// A handler may throw after it has answered. The caller has its response by then, so the exception
// is only logged.
void answerThrown(const std::string& channel, const std::string& method, const MethodResult& result,
                  const std::string& what) {
    if (result.answered()) {
        logMessage(LogLevel::Error,
                   "channel " + channel + ": handler of \"" + method + "\" threw after answering: " + what);
        return;
    }
    result.error(kErrorHandlerException, what);
}

}  // namespace

MethodChannel::MethodChannel(const Messenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::invokeMethod(std::string method, Value argument,
                                 MethodResponseCallback onResponse) const {
    Bytes message = StandardMethodCodec::encodeMethodCall(MethodCall{std::move(method), std::move(argument)});
    if (!onResponse) {
        // Without a callback no reply is asked for, so this path also works on a thread that has
        // no event loop.
        messenger_.send(name_, std::move(message));
        return;
    }
    // Checked before sending so that the caller learns the real cause: the hub would answer
    // nullopt here, which the callback below reports as kErrorNoReply.
    if (!EventLoop::current()) {
        onResponse(MethodResponse::error(kErrorNoEventLoop, "the calling thread has no event loop"));
        return;
    }
    messenger_.send(
        name_, std::move(message), [onResponse = std::move(onResponse)](std::optional<Bytes> reply) {
            if (!reply) {
                onResponse(MethodResponse::error(kErrorNoReply, "the call ended without an answer"));
                return;
            }
            onResponse(StandardMethodCodec::decodeResponse(*reply));
        });
}

Task<MethodResponse> MethodChannel::call(std::string method, Value argument) const {
    // Capturing the parameters by reference works because they live in this coroutine's frame,
    // which stays in place while it is suspended.
    co_return co_await CallbackAwaiter<MethodResponse>(
        [this, &method, &argument](std::function<void(MethodResponse)> done) {
            invokeMethod(std::move(method), std::move(argument),
                         [done = std::move(done)](const MethodResponse& response) { done(response); });
        });
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        messenger_.setMessageHandler(name_, nullptr);
        return;
    }
    // The name is copied into the handler, which the hub keeps and may run after this channel
    // object is gone.
    messenger_.setMessageHandler(
        name_, [channel = name_, handler = std::move(handler)](Bytes message, BinaryReply reply) {
            std::string error;
            std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message, &error);
            if (!call) {
                logMessage(LogLevel::Error, "channel " + channel + ": undecodable call: " + error);
                reply.send(StandardMethodCodec::encodeResponse(
                    MethodResponse::error(kErrorMalformed, "undecodable call: " + error)));
                return;
            }
            // The reply moves into the result, so from here on answers, including those for
            // exceptions, go through it.
            MethodResult result(channel, call->method, std::move(reply));
            try {
                handler(*call, result);
            } catch (const std::exception& thrown) {
                answerThrown(channel, call->method, result, thrown.what());
            } catch (...) {
                answerThrown(channel, call->method, result, "unknown exception");
            }
        });
}

}  // namespace embedder
