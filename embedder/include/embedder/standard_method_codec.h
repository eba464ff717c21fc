#pragma once

#include <optional>
#include <span>
#include <string>

#include "embedder/export.h"
#include "embedder/method_call.h"
#include "embedder/method_response.h"
#include "embedder/value.h"

namespace embedder {

// Binary form of method calls and their answers over the standard message codec:
//   call:            the method name as a text value, then the argument value;
//   success:         byte 0, then the value;
//   error:           byte 1, the code (text), the message (text or null), the details (any value);
//   not-implemented: no bytes at all.
class EMBEDDER_API StandardMethodCodec {
  public:
    static Bytes encodeMethodCall(const MethodCall& call);
    // Answers the call, or nullopt with the reason in *error.
    static std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes,
                                                      std::string* error);

    static Bytes encodeResponse(const MethodResponse& response);
    // Undecodable answers become an error response with the code kErrorMalformed.
    static MethodResponse decodeResponse(std::span<const std::uint8_t> bytes);
};

}  // namespace embedder
