/*
 * Hands each log message to the installed sink, or writes it to stderr when none is set.
 */
#include "embedder/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace embedder {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& sinkSlot() {  // guarded by sinkMutex()
    static LogSink sink;
    return sink;
}

}  // namespace

void setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void logMessage(LogLevel level, std::string_view text) {
    std::lock_guard lock(sinkMutex());
    if (sinkSlot()) {
        // The sink runs under the mutex, so its calls never overlap, but it must not call
        // logMessage() or setLogSink() itself: the mutex is not recursive.
        sinkSlot()(level, text);
        return;
    }
    const char* prefix = level == LogLevel::Error ? "embedder error: " : "embedder warning: ";
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
}

}  // namespace embedder
