#pragma once

#include "graphics/logger.h"

// Passes each message's level, raw format and arguments to a C callback; formats nothing itself.
class LoggerHook : public Logger {
  public:
    using Callback = void (*)(Level level, const char* fmt, va_list args, void* user);

    LoggerHook(const char* name, Callback callback, void* user)
        : Logger(name), callback_(callback), user_(user) {}

    void Log(Level level, const char* fmt, va_list args) override;
    void Log(Level level, const char* text) override;

  private:
    const Callback callback_;
    void* const user_;
};
