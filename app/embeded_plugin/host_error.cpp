/*
 * Builds the exception's one-line text from the method, code and optional message, and keeps the
 * parts for callers that need them separately.
 */
#include "embeded_plugin/host_error.h"

namespace cutloom {

namespace {

std::string describe(const std::string& method, const std::string& code,
                     const std::optional<std::string>& message) {
    std::string text = "\"" + method + "\": " + code;
    if (message) text += ": " + *message;
    return text;
}

}  // namespace

// The base class is initialised before the members, so describe() reads the strings before they
// are moved from.
HostError::HostError(std::string method, Kind kind, std::string code, std::optional<std::string> message,
                     embedder::Value details)
    : std::runtime_error(describe(method, code, message)),
      method_(std::move(method)),
      kind_(kind),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

// The answer is used twice: printed in the message and kept whole as the details.
HostError HostError::wrongAnswer(const std::string& method, const std::string& expected,
                                 const embedder::Value& answer) {
    return HostError(method, Kind::WrongAnswer, kWrongAnswer,
                     "expected " + expected + ", answered " + answer.toDebugString(), answer);
}

}  // namespace cutloom
