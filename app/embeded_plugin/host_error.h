#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "embedder/value.h"

namespace cutloom {

// A host-service call that did not succeed, raised to the caller of the client method unchanged: the host's
// error answer (its code, message and details), a method the host does not know, or an answer of a kind the
// method does not take.
class HostError : public std::runtime_error {
  public:
    enum class Kind {
        Error,           // the host answered an error: code, message and details are the host's
        NotImplemented,  // the host has no such method
        WrongAnswer,     // the answer's kind or shape is not the method's; code is kWrongAnswer
    };
    static constexpr const char* kWrongAnswer = "WRONG_ANSWER";
    static constexpr const char* kNotImplemented = "NOT_IMPLEMENTED";

    HostError(std::string method, Kind kind, std::string code, std::optional<std::string> message,
              embedder::Value details = {});

    // An answer the method cannot take, described by what was expected.
    static HostError wrongAnswer(const std::string& method, const std::string& expected,
                                 const embedder::Value& answer);

    const std::string& method() const noexcept { return method_; }
    Kind kind() const noexcept { return kind_; }
    const std::string& code() const noexcept { return code_; }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const embedder::Value& details() const noexcept { return details_; }

  private:
    std::string method_;
    Kind kind_;
    std::string code_;
    std::optional<std::string> message_;
    embedder::Value details_;
};

}  // namespace cutloom
