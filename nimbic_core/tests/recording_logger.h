#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "graphics/logger.h"

// A logger that keeps every finished line; installed as the default for one test and restored after.
class RecordingLogger : public Logger {
  public:
    RecordingLogger() : Logger("Nimbic") {}

    using Logger::Log;
    void Log(Level level, const char* text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(level, text);
    }

    std::vector<std::pair<Level, std::string>> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool Contains(Level level, const std::string& text) {
        for (const auto& [l, t] : lines()) {
            if (l == level && t == "[Nimbic] " + text) return true;
        }
        return false;
    }
    size_t Count(const std::string& text) {
        size_t n = 0;
        for (const auto& line : lines())
            n += line.second == "[Nimbic] " + text;
        return n;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<Level, std::string>> lines_;
};

// Installs a RecordingLogger as the default logger for the scope.
class ScopedRecordingLogger {
  public:
    ScopedRecordingLogger() : previous_(Logger::default_logger()) { Logger::SetDefaultLogger(&logger_); }
    ~ScopedRecordingLogger() { Logger::SetDefaultLogger(previous_); }
    RecordingLogger* operator->() { return &logger_; }

  private:
    RecordingLogger logger_;
    Logger* previous_;
};
