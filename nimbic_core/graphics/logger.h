#pragma once

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>

// Every diagnostic of the media core goes through the process-wide default logger. Any thread may log;
// formatting and emitting are serialised per logger by its buffer lock.
class Logger {
  public:
    enum class Level : int { Debug = 0, Info = 1, Warn = 2, Error = 3 };

    static constexpr size_t kBufferSize = 4096;

    explicit Logger(const char* name);
    virtual ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Writes "[name] " and the formatted message into the 4,096-byte buffer (cut, always terminated),
    // then emits it with Log(level, text).
    virtual void Log(Level level, const char* fmt, va_list args);
    // Emits one finished line.
    virtual void Log(Level level, const char* text) = 0;

    void Debug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Info(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    const std::string& name() const { return name_; }

    // The default logger; the first call creates a LoggerStd named Nimbic that lives for the process.
    static Logger* default_logger();
    // Replaces the default; the previous logger is neither deleted nor told.
    static void SetDefaultLogger(Logger* logger);

  private:
    std::string name_;
    std::mutex buffer_mutex_;
    std::unique_ptr<char[]> buffer_;  // guarded by buffer_mutex_
};
