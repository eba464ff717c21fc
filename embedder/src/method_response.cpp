/*
 * Builds the three possible answers to a method call and renders them for the log. One value field
 * serves two kinds: it carries the result of a success and the details of an error.
 */
#include "embedder/method_response.h"

namespace embedder {

MethodResponse MethodResponse::success(Value value) {
    MethodResponse response;
    response.kind_ = Kind::Success;
    response.value_ = std::move(value);
    return response;
}

MethodResponse MethodResponse::error(std::string code, std::optional<std::string> message, Value details) {
    MethodResponse response;
    response.kind_ = Kind::Error;
    response.code_ = std::move(code);
    response.message_ = std::move(message);
    response.value_ = std::move(details);
    return response;
}

MethodResponse MethodResponse::notImplemented() {
    // Relies on a default-constructed response already being of the not-implemented kind.
    return MethodResponse();
}

std::string MethodResponse::toDebugString() const {
    switch (kind_) {
        case Kind::Success:
            return "success(" + value_.toDebugString() + ")";
        case Kind::Error:
            return "error(" + code_ + ", " + message_.value_or("<null>") + ", " + value_.toDebugString() +
                   ")";
        case Kind::NotImplemented:
            // Leaves the switch for the shared return below, as this kind carries no data to
            // print.
            break;
    }
    return "not-implemented";
}

}  // namespace embedder
