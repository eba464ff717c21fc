/*
 * Formats one log line per call and sends it either to an installed sink or, if its level passes
 * the threshold, to a stream. write is the variadic front of write2, which does the work and takes
 * the prefix from make_prefix. The settings are atomics; only the sink itself needs the mutex,
 * with has_sink_ as a flag that spares the lock when none is set.
 */
#include "utils/logger.h"

#include <cstring>
#include <ctime>

namespace tolk {

namespace {

// Indexed by level, so callers clamp first: -5 shows as '-' and 9 as '='.
const char CLevel[] = "-FEWID=";

int clamp_level(int level) {
    if (level < TOLK_NONE) return TOLK_NONE;
    if (level > TOLK_VERBOSE) return TOLK_VERBOSE;
    return level;
}

const char* base_name(const char* file) {
    if (!file) return "";
    const char* base = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

std::atomic<Logger*> g_logger{nullptr};

}  // namespace

Logger::Logger() = default;
Logger::~Logger() = default;

Logger* Logger::instance(Logger* replacement) {
    if (replacement) {
        g_logger.store(replacement, std::memory_order_release);
        return replacement;
    }
    Logger* current = g_logger.load(std::memory_order_acquire);
    if (current) return current;
    // Created once, kept for the life of the process (lines may be logged from static destructors).
    static Logger* const s_default = new Logger();
    Logger* expected = nullptr;
    // The exchange succeeds only while the pointer is still null, so a replacement stored by
    // another thread meanwhile is kept, and the load below returns it.
    g_logger.compare_exchange_strong(expected, s_default, std::memory_order_acq_rel);
    return g_logger.load(std::memory_order_acquire);
}

void Logger::setStream(FILE* stream) {
    stream_.store(stream, std::memory_order_relaxed);
}

// Stored unclamped: as levels are clamped to 0..6, a negative threshold silences the stream
// entirely.
void Logger::setThreshold(int level) {
    threshold_.store(level, std::memory_order_relaxed);
}

void Logger::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(sink_mutex_);
    sink_ = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
    has_sink_.store(sink_ != nullptr, std::memory_order_release);
}

// `buf` needs kMaxPrefix + 1 bytes, for the terminator.
int Logger::make_prefix(char* buf, const char* tag, int level, const char* file, int line) {
    char time_text[32];
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (strftime(time_text, sizeof(time_text), "%m%d-%H:%M:%S", &local) == 0) time_text[0] = '\0';
    int n = snprintf(buf, kMaxPrefix + 1, "%s[%c][%s] %s %-4d: ", time_text, CLevel[clamp_level(level)],
                     tag ? tag : "", base_name(file), line);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // snprintf returns the length the full text would have had, so a cut prefix must be reported
    // as the 127 characters really stored.
    return n > kMaxPrefix ? kMaxPrefix : n;
}

void Logger::write(const char* tag, int level, const char* file, int line, const char* format, ...) {
    level = clamp_level(level);
    // Skips the formatting early; with a sink set, the threshold does not count.
    if (!has_sink_.load(std::memory_order_acquire) && level > threshold()) return;
    va_list args;
    va_start(args, format);
    write2(tag, level, file, line, format, args);
    va_end(args);
}

void Logger::write2(const char* tag, int level, const char* file, int line, const char* format,
                    va_list args) {
    level = clamp_level(level);
    if (!format) format = "";
    if (has_sink_.load(std::memory_order_acquire)) {
        std::shared_ptr<Sink> sink;
        {
            // Only the pointer is copied under the lock. The sink runs outside it, so it may log
            // or call setSink itself, and the copy keeps it alive if it is replaced meanwhile.
            std::lock_guard<std::mutex> lock(sink_mutex_);
            sink = sink_;
        }
        if (sink) {
            char msg[kMaxLine + 1];
            if (vsnprintf(msg, sizeof(msg), format, args) < 0) msg[0] = '\0';
            (*sink)(tag ? tag : "", level, file ? file : "", line, msg);
            return;
        }
    }
    if (level > threshold()) return;

    char buf[kMaxLine + 1];
    int plen = make_prefix(buf, tag, level, file, line);
    // With a prefix of 40, room is 470; a message of 600 is cut so that total is 510, and the line
    // feed goes to index 509.
    int room = kMaxLine - plen;
    int n = vsnprintf(buf + plen, static_cast<size_t>(room) + 1, format, args);
    int total = plen;
    if (n > 0) {
        total += n > room ? room : n;
        // A cut line keeps its line end, so that it never merges with the next line.
        size_t flen = strlen(format);
        if (n > room && flen > 0 && format[flen - 1] == '\n') buf[total - 1] = '\n';
    }
    FILE* out = stream_.load(std::memory_order_relaxed);
    if (!out) out = stderr;
    fwrite(buf, 1, static_cast<size_t>(total), out);
    fflush(out);
}

}  // namespace tolk
