#pragma once

#include <cstdint>

namespace cutloom {

// The UI's log levels, each with the number "writeLog" sends. The host's log also knows 3 (warning) and
// 5 (debug); the UI never sends them.
enum class LogLevel : std::int64_t {
    fatal = 1,
    error = 2,
    info = 4,
};

}  // namespace cutloom
