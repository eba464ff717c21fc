/*
 * Writes log lines to a daily file and, if asked, to the system log, through one spdlog logger.
 * The constructor settles the locale for times, builds the sinks it can and joins them in the
 * logger. A write turns the numeric level into a severity and a prefix, adds the local time and a
 * tab, and passes the finished line on. A log file that cannot be opened does not stop the rest.
 */
#include "host/host_log.h"

#include <pwd.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/syslog_sink.h>
#include <syslog.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace host {

namespace {

// The user's locale for dates, from the environment as the C library reads it, in ICU's spelling.
std::string localeFromEnvironment() {
    // The first variable that is set and not empty wins, so LC_ALL overrides LC_TIME, which
    // overrides LANG.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::string icuLocaleName(std::string posix) {
    posix = posix.substr(0, posix.find_first_of(".@"));  // "zh_CN.UTF-8@x" -> "zh_CN"
    // "C.UTF-8" has already been cut to "C" here, so it takes this branch too, as does an
    // environment with no locale.
    if (posix.empty() || posix == "C" || posix == "POSIX") return "en_US_POSIX";
    return posix;
}

// $HOME, else the account's home folder; never a path relative to the working directory.
std::filesystem::path homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && std::filesystem::path(home).is_absolute()) return home;
    // getpwuid_r puts the entry's strings in this buffer, so pw_dir must be copied into the
    // returned path before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An account that does not exist can still give 0 with found left null, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "/tmp";
}

}  // namespace

// The short date and medium time of one locale. ICU formatters are not safe for concurrent use: one lock.
class HostLog::TimeFormat {
  public:
    explicit TimeFormat(const std::string& locale)
        : format_(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kMedium,
                                                          icu::Locale(icuLocaleName(locale).c_str()))) {}

    std::string format(std::chrono::system_clock::time_point time) const {
        // ICU's UDate counts milliseconds since the epoch, hence the conversion.
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
        std::lock_guard lock(mutex_);
        if (format_) {
            icu::UnicodeString text;
            format_->format(static_cast<UDate>(millis.count()), text);
            std::string utf8;
            text.toUTF8String(utf8);
            return utf8;
        }
        // Without ICU data: the C library's date and time of the current locale.
        const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
        std::tm local{};
        localtime_r(&seconds, &local);
        char buffer[128];
        // strftime returns 0 when the text does not fit, and the buffer is then unspecified;
        // building the string from size gives an empty time instead.
        const std::size_t size = std::strftime(buffer, sizeof buffer, "%x %X", &local);
        return std::string(buffer, size);
    }

  private:
    mutable std::mutex mutex_;
    std::unique_ptr<icu::DateFormat> format_;  // guarded by mutex_; null when ICU has no data
};

HostLog::HostLog(HostLogOptions options)
    : directory_(std::move(options.directory)),
      timeFormat_(
          std::make_unique<TimeFormat>(options.locale.empty() ? localeFromEnvironment() : options.locale)) {
    std::vector<spdlog::sink_ptr> sinks;
    // Creating the folder or opening the file can throw. It is caught here so that logging goes on
    // with the other sink, and hasFile_ is set only after the file sink is in the list.
    try {
        std::filesystem::create_directories(directory_);
        // Starts a new file at 00:00, appends to an existing one, and passes kFilesKept as the
        // limit on files.
        auto file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(
            (directory_ / std::string(kFileBaseName)).string(), 0, 0, false, kFilesKept);
        file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] %v");
        sinks.push_back(std::move(file));
        hasFile_ = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cutloom: no log file in %s: %s\n", directory_.c_str(), error.what());
    }
    if (options.systemLog == HostLogOptions::SystemLog::On) {
        auto system = std::make_shared<spdlog::sinks::syslog_sink_mt>("Cutloom", LOG_PID, LOG_USER, false);
        system->set_pattern("%v");
        sinks.push_back(std::move(system));
    }
    // With no sinks at all, the logger still takes messages and drops them, so write needs no
    // check.
    logger_ = std::make_shared<spdlog::logger>("cutloom", sinks.begin(), sinks.end());
    logger_->set_level(spdlog::level::trace);  // every level reaches both sinks
    // Flushing after each message keeps the last lines from being lost in a buffer if the process
    // dies.
    logger_->flush_on(spdlog::level::trace);
}

// Defaulted here, where TimeFormat is complete, as its unique_ptr needs to delete it.
HostLog::~HostLog() = default;

// A relative XDG_STATE_HOME is ignored like an unset one; with the home folder /home/u the result
// is then /home/u/.local/state/Cutloom/logs.
std::filesystem::path HostLog::defaultDirectory() {
    std::filesystem::path state;
    const char* xdgState = std::getenv("XDG_STATE_HOME");
    if (xdgState != nullptr && std::filesystem::path(xdgState).is_absolute()) {
        state = xdgState;
    } else {
        state = homeDirectory() / ".local" / "state";
    }
    return state / "Cutloom" / "logs";
}

std::string HostLog::prefixFor(std::int64_t level) {
    switch (level) {
        case 1:
            return "FATAL: ";
        case 2:
            return "ERROR: ";
        case 3:
            return "WARN: ";
        case 4:
            return "INFO: ";
        case 5:
            return "DEBUG: ";
        // An unexpected number stays visible in the line: 9 gives "UNKNOWN LEVEL 9: ".
        default:
            return "UNKNOWN LEVEL " + std::to_string(level) + ": ";
    }
}

std::string HostLog::formatTime(std::chrono::system_clock::time_point time) const {
    return timeFormat_->format(time);
}

void HostLog::write(std::int64_t level, std::string_view content) {
    // Level 4 and unknown levels stay at info. Levels 1 and 2 share err, so only the prefix tells
    // them apart.
    spdlog::level::level_enum severity = spdlog::level::info;
    if (level == 1 || level == 2)
        severity = spdlog::level::err;
    else if (level == 3)
        severity = spdlog::level::warn;
    else if (level == 5)
        severity = spdlog::level::debug;
    std::string message = prefixFor(level);
    message += formatTime(std::chrono::system_clock::now());
    message += '\t';
    message += content;
    // The text is passed as it stands, never as a format string.
    logger_->log(severity, spdlog::string_view_t(message.data(), message.size()));
}

}  // namespace host
