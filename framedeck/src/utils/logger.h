#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include "framedeck_api.h"

namespace tolk {

// Levels 0..6, shown by the letters "-FEWID=". The library logs failures at TOLK_ERROR and progress
// notes at TOLK_DEBUG; only levels up to the threshold (2 by default) reach the stream.
enum TolkLogLevel : int {
    TOLK_NONE = 0,
    TOLK_FATAL = 1,
    TOLK_ERROR = 2,
    TOLK_WARN = 3,
    TOLK_INFO = 4,
    TOLK_DEBUG = 5,
    TOLK_VERBOSE = 6,
};

// The library's one line logger. Any thread may log at any time without a lock: each line is formatted in
// buffers of the call and handed to the stream in one write followed by a flush.
class FRAMEDECK_API Logger {
  public:
    // Receives (tag, clamped level, file as given, line, message) instead of the stream; no threshold
    // applies.
    using Sink = std::function<void(const char* tag, int level, const char* file, int line, const char* msg)>;

    // Longest line written, prefix included, and longest prefix.
    static constexpr int kMaxLine = 510;
    static constexpr int kMaxPrefix = 127;

    Logger();
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // With a replacement, that logger becomes the process-wide one (the previous one stays alive); without,
    // the process-wide logger, created once on first use (stderr, threshold 2, no sink).
    static Logger* instance(Logger* replacement = nullptr);

    // Every message format starts and ends with a double quote and ends with "\n"; nothing is added.
    void write(const char* tag, int level, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void write2(const char* tag, int level, const char* file, int line, const char* format, va_list args)
        __attribute__((format(printf, 6, 0)));

    // Null selects the standard error stream again. The logger never owns the stream.
    void setStream(FILE* stream);
    void setThreshold(int level);
    int threshold() const { return threshold_.load(std::memory_order_relaxed); }
    void setSink(Sink sink);

    // The prefix "<MMDD-HH:MM:SS>[<letter>][<tag>] <base name> <line padded to 4>: " into buf (at most
    // kMaxPrefix characters); returns its length.
    static int make_prefix(char* buf, const char* tag, int level, const char* file, int line);

  private:
    std::atomic<FILE*> stream_{nullptr};  // null means stderr
    std::atomic<int> threshold_{TOLK_ERROR};
    std::atomic<bool> has_sink_{false};
    mutable std::mutex sink_mutex_;
    std::shared_ptr<Sink> sink_;  // guarded by sink_mutex_
};

}  // namespace tolk

// Logs one line with the caller's file and line.
#define TOLK_LOG(tag, level, ...) \
    ::tolk::Logger::instance()->write((tag), (level), __FILE__, __LINE__, __VA_ARGS__)
