#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "embedder/value.h"

namespace nimbic {

// An error answer of the channel "nimbic" (or an answer of the wrong kind), handed to the caller unchanged:
// the code, the optional message and the details of the error.
class PlatformException : public std::runtime_error {
  public:
    PlatformException(std::string code, std::optional<std::string> message, embedder::Value details);

    const std::string& code() const noexcept { return code_; }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const embedder::Value& details() const noexcept { return details_; }

  private:
    std::string code_;
    std::optional<std::string> message_;
    embedder::Value details_;
};

// The channel has no handler for the method (the plug-in is not registered, or does not know the method).
class MissingPluginException : public std::runtime_error {
  public:
    explicit MissingPluginException(const std::string& method);
};

}  // namespace nimbic
