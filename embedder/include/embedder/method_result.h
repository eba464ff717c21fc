#pragma once

#include <optional>
#include <string>

#include "embedder/binary_messenger_types.h"
#include "embedder/export.h"
#include "embedder/method_response.h"
#include "embedder/value.h"

namespace embedder {

// The answer slot a method-call handler receives. Copyable, and may be handed to any thread (a worker answers
// later). The first answer wins; a second one is refused and logged. If every copy is dropped without an
// answer, the caller receives the error kErrorNoReply.
class EMBEDDER_API MethodResult {
  public:
    MethodResult(std::string channel, std::string method, BinaryReply reply);

    void success(Value value = {}) const;
    void error(std::string code, std::optional<std::string> message = std::nullopt, Value details = {}) const;
    void notImplemented() const;
    void respond(const MethodResponse& response) const;
    // As respond(response), for an answer that hands references over to the caller: undelivered gives them
    // back when the answer never reaches the caller (see ReplyHandle::Undelivered). A caller that is gone
    // (its call canceled when the engine ended) is not an error.
    void respond(const MethodResponse& response, BinaryReply::Undelivered undelivered) const;
    bool answered() const { return reply_.sent(); }

  private:
    std::string channel_;
    std::string method_;
    BinaryReply reply_;
};

}  // namespace embedder
