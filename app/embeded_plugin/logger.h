#pragma once

#include <string>

#include "embeded_plugin/log_level.h"

namespace cutloom {

// Log lines go to the host's log ("writeLog" through the calling thread's client); nothing is written
// locally. The call is not awaited and never reports a failure; without a client on this thread the line
// is dropped.
class Logger {
  public:
    static void writeLog(LogLevel level, std::string text);
    static void loge(std::string text) { writeLog(LogLevel::error, std::move(text)); }
    static void logf(std::string text) { writeLog(LogLevel::fatal, std::move(text)); }
};

}  // namespace cutloom
