#pragma once

#include "graphics/logger.h"

// Prints "D:", "I:", "W:" or "E:" and the line to standard output.
class LoggerStd : public Logger {
  public:
    explicit LoggerStd(const char* name) : Logger(name) {}

    using Logger::Log;
    void Log(Level level, const char* text) override;
};
