/*
 * Connects the C logging functions to the default logger in both directions. A handler is
 * installed by making a LoggerHook the default; messages then reach HookAdapter, which translates
 * the level and calls the handler with the raw format and arguments. Messages from C callers take
 * the opposite translation and enter through the same default logger.
 */
#include "graphics/nb_log_api.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/logger_hook.h"

namespace {

std::atomic<nb_log_handler> g_handler{nullptr};

// Hooks replaced by a later nb_set_log_handle stay alive for the rest of the process: another thread may
// still be logging through the pointer it read before the replacement, and code may log during exit.
std::mutex g_hooks_mutex;
std::vector<std::unique_ptr<LoggerHook>>& Hooks() {  // guarded by g_hooks_mutex
    // Allocated and never deleted, so no static destructor frees the hooks during exit.
    static auto* hooks = new std::vector<std::unique_ptr<LoggerHook>>();
    return *hooks;
}

int ExportedLevel(Logger::Level level) {
    switch (level) {
        case Logger::Level::Info:
            return 30;
        case Logger::Level::Warn:
            return 20;
        case Logger::Level::Error:
            return 10;
        // Debug lands here: the exported scale falls as severity rises, from 40 down to 10 for
        // Error.
        default:
            return 40;
    }
}

void HookAdapter(Logger::Level level, const char* fmt, va_list args, void* user) {
    nb_log_handler handler = g_handler.load(std::memory_order_acquire);
    // A null handler silences the log, because its hook still replaces the default logger.
    if (!handler) return;
    handler(ExportedLevel(level), fmt, args, user);
}

bool InternalLevel(int level, Logger::Level* out) {
    switch (level) {
        case 10:
            *out = Logger::Level::Error;
            return true;
        case 20:
            *out = Logger::Level::Warn;
            return true;
        case 30:
            *out = Logger::Level::Info;
            return true;
        case 40:
            *out = Logger::Level::Debug;
            return true;
        default:
            return false;
    }
}

}  // namespace

NB_EXPORT void* nb_set_log_handle(nb_log_handler handler, void* user) {
    auto hook = std::make_unique<LoggerHook>("Nimbic", &HookAdapter, user);
    LoggerHook* raw = hook.get();
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    // The handler is stored before the hook is published, so a thread that sees the new default
    // logger also finds its handler.
    g_handler.store(handler, std::memory_order_release);
    Logger::SetDefaultLogger(raw);
    Hooks().push_back(std::move(hook));
    return raw;
}

NB_EXPORT void nb_log_va(int level, const char* fmt, va_list args) {
    Logger::Level internal;
    if (!InternalLevel(level, &internal)) return;
    Logger::default_logger()->Log(internal, fmt, args);
}

NB_EXPORT void nb_log(int level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    nb_log_va(level, fmt, args);
    va_end(args);
}
