#pragma once

#include <string>

#include "embedder/value.h"

namespace embedder {

// One call on a method channel: a method name and one argument (null when there is none).
struct MethodCall {
    std::string method;
    Value argument;
};

}  // namespace embedder
