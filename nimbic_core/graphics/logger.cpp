/*
 * Formats printf-style messages and hands each finished line to the logger that is the process
 * default. The level methods wrap their arguments in a va_list for the virtual Log, which builds
 * the text under the buffer lock and then calls the text overload.
 */
#include "graphics/logger.h"

#include <atomic>
#include <cstdio>

#include "graphics/logger_std.h"

namespace {

std::atomic<Logger*> g_default_logger{nullptr};

}  // namespace

Logger::Logger(const char* name) : name_(name ? name : ""), buffer_(new char[kBufferSize]) {}

Logger::~Logger() = default;

void Logger::Log(Level level, const char* fmt, va_list args) {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    char* buffer = buffer_.get();
    buffer[0] = 0;
    int n = snprintf(buffer, kBufferSize, "[%s] ", name_.c_str());
    if (n < 0) n = 0;
    // snprintf returns the length it wanted, so a long name is clamped to 4095, which leaves one
    // byte for the terminator. With the name Nimbic n is 9 and 4087 bytes remain.
    if (static_cast<size_t>(n) >= kBufferSize) n = kBufferSize - 1;
    vsnprintf(buffer + n, kBufferSize - n, fmt ? fmt : "", args);
    // buffer_mutex_ is still held and is not recursive, so an override must not log through this
    // same logger.
    Log(level, buffer);
}

void Logger::Debug(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Log(Level::Debug, fmt, args);
    va_end(args);
}

void Logger::Info(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Log(Level::Info, fmt, args);
    va_end(args);
}

void Logger::Warn(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Log(Level::Warn, fmt, args);
    va_end(args);
}

void Logger::Error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Log(Level::Error, fmt, args);
    va_end(args);
}

Logger* Logger::default_logger() {
    Logger* logger = g_default_logger.load(std::memory_order_acquire);
    if (logger) return logger;
    // Two threads that log first at the same moment agree on one logger: the static is built once. It is
    // never deleted, so code that logs during process exit still finds it.
    static Logger* const std_logger = new LoggerStd("Nimbic");
    // The exchange succeeds only while the slot is null, so a logger set in the meantime wins.
    Logger* expected = nullptr;
    g_default_logger.compare_exchange_strong(expected, std_logger, std::memory_order_acq_rel);
    return g_default_logger.load(std::memory_order_acquire);
}

void Logger::SetDefaultLogger(Logger* logger) {
    g_default_logger.store(logger, std::memory_order_release);
}
