#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace host {

// How the host's log is set up.
struct HostLogOptions {
    // Folder of the daily files; made when missing. Usually defaultDirectory().
    std::filesystem::path directory;
    // Locale of the date and time in each line (e.g. "zh_CN", "en_US"); empty takes the user's (LC_ALL,
    // LC_TIME, then LANG).
    std::string locale;
    enum class SystemLog { On, Off } systemLog = SystemLog::On;
};

// The host's persistent log: one file per day in a folder (seven kept) and the system log. The UI writes to
// it through "writeLog". Each line is a level prefix, the local date (short) and time (medium) in the user's
// locale, a tab and the text unchanged. Every line is flushed as it is written, so nothing is lost when the
// process dies. Any thread.
class HostLog {
  public:
    static constexpr int kFilesKept = 7;
    static constexpr std::string_view kFileBaseName =
        "cutloom.log";  // the daily files: cutloom_YYYY-MM-DD.log

    // A folder that cannot be made or opened leaves the file logger out (one line on standard error);
    // the system log still works.
    explicit HostLog(HostLogOptions options);
    ~HostLog();
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    // ~/.local/state/Cutloom/logs, or Cutloom/logs in $XDG_STATE_HOME when that is an absolute path.
    static std::filesystem::path defaultDirectory();

    // Writes one message at the UI's level: 1 fatal and 2 error (as errors), 3 warning, 4 info, 5 debug,
    // anything else as info with a prefix naming the number.
    void write(std::int64_t level, std::string_view content);

    // "FATAL: ", "ERROR: ", "WARN: ", "INFO: ", "DEBUG: " or "UNKNOWN LEVEL <n>: ".
    static std::string prefixFor(std::int64_t level);
    // The date and time part of a line, in this log's locale and the local time zone.
    std::string formatTime(std::chrono::system_clock::time_point time) const;

    const std::filesystem::path& directory() const { return directory_; }
    bool hasFile() const { return hasFile_; }

  private:
    std::filesystem::path directory_;
    bool hasFile_ = false;
    std::shared_ptr<spdlog::logger> logger_;  // thread-safe sinks
    class TimeFormat;
    std::unique_ptr<TimeFormat> timeFormat_;
};

}  // namespace host
