#pragma once

#include <optional>
#include <string>

#include "embedder/export.h"
#include "embedder/value.h"

namespace embedder {

// The one answer to a method call: success with a value, an error (code, optional message, details) or
// not-implemented (no handler, or the handler does not know the method). Calls that fail on the way (no
// answer, undecodable bytes) arrive as errors too, so a caller always gets one of these three.
class EMBEDDER_API MethodResponse {
  public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodResponse success(Value value = {});
    static MethodResponse error(std::string code, std::optional<std::string> message = std::nullopt,
                                Value details = {});
    static MethodResponse notImplemented();

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::Success; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }

    const Value& value() const { return value_; }  // the success value, null otherwise
    const std::string& errorCode() const { return code_; }
    const std::optional<std::string>& errorMessage() const { return message_; }
    const Value& errorDetails() const { return value_; }  // error details, null otherwise

    std::string toDebugString() const;

  private:
    Kind kind_ = Kind::NotImplemented;
    Value value_;
    std::string code_;
    std::optional<std::string> message_;
};

// Error codes the embedder itself answers with.
inline constexpr const char* kErrorNoReply = "NO_REPLY";
inline constexpr const char* kErrorHandlerException = "HANDLER_EXCEPTION";
inline constexpr const char* kErrorMalformed = "MALFORMED_MESSAGE";
inline constexpr const char* kErrorNoEventLoop = "NO_EVENT_LOOP";

}  // namespace embedder
