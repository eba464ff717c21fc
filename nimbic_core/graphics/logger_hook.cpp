/*
 * Forwards unformatted messages to a callback; without one they are dropped.
 */
#include "graphics/logger_hook.h"

void LoggerHook::Log(Level level, const char* fmt, va_list args) {
    if (callback_) callback_(level, fmt, args, user_);
}

void LoggerHook::Log(Level, const char*) {}
