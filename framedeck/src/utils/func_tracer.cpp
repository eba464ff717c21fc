/*
 * Writes an indented call trace, one line when a scope opens and one with its duration when it
 * closes. TCell drives it: its constructor calls deep_in and keeps the returned start time, which
 * its destructor hands to deep_out. The depth and the line buffer are shared by all threads, so
 * one mutex covers formatting, the depth change and the write. The enabled flag and the output
 * stream are atomics that can be changed without that mutex.
 */
#include "utils/func_tracer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

namespace tolk {

struct Func_Tracer::State {
    std::atomic<bool> enabled{false};
    std::atomic<FILE*> stream{nullptr};  // null means stderr
    uint32_t depth = 0;                  // guarded by mutex
    char line[512] = {};                 // guarded by mutex
    std::mutex mutex;
};

namespace {

// The steady clock is not moved by changes to the system time, so differences between two readings
// are real durations.
int64_t steady_nanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "%-6d %8s" with the local time, then depth x 4 characters of "|   " (at most s_level_len) and ".." when
// cut. Returns the length written into buf (size 512).
int write_indent(char* buf, uint32_t thread_number, uint32_t depth) {
    char time_text[16];
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (strftime(time_text, sizeof(time_text), "%H:%M:%S", &local) == 0) time_text[0] = '\0';
    int n = snprintf(buf, 512, "%-6d %8s", static_cast<int>(thread_number), time_text);
    if (n < 0) n = 0;
    // Computed in 64 bits so that a large depth cannot wrap before it is compared with the limit.
    uint64_t want = static_cast<uint64_t>(depth) * 4;
    int width = want > static_cast<uint64_t>(s_level_len) ? s_level_len : static_cast<int>(want);
    static const char kPattern[] = "|   ";
    for (int i = 0; i < width; ++i)
        buf[n + i] = kPattern[i % 4];
    n += width;
    if (want > static_cast<uint64_t>(s_level_len)) {
        buf[n++] = '.';
        buf[n++] = '.';
    }
    buf[n] = '\0';
    return n;
}

}  // namespace

uint32_t current_thread_number() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

Func_Tracer::Func_Tracer() : d_(new State) {}

Func_Tracer::~Func_Tracer() {
    delete d_;
}

Func_Tracer* Func_Tracer::instance() {
    // Lives until the process ends: scopes may still close during static destruction.
    static Func_Tracer* const s_tracer = new Func_Tracer();
    return s_tracer;
}

void Func_Tracer::setEnabled(bool enabled) {
    d_->enabled.store(enabled, std::memory_order_relaxed);
}

bool Func_Tracer::enabled() const {
    return d_->enabled.load(std::memory_order_relaxed);
}

void Func_Tracer::setStream(FILE* stream) {
    d_->stream.store(stream, std::memory_order_relaxed);
}

uint32_t Func_Tracer::depth() const {
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->depth;
}

// Returns the start time for deep_out, or 0 when tracing is off. The line is written at the old
// depth, and only then does the depth grow for nested scopes.
int64_t Func_Tracer::deep_in(uint32_t thread_number, const char* name, const char* file, int line,
                             const char* note) {
    if (!enabled()) return 0;
    {
        std::lock_guard<std::mutex> lock(d_->mutex);
        char* buf = d_->line;
        int n = write_indent(buf, thread_number, d_->depth);
        int m = snprintf(buf + n, sizeof(d_->line) - n, "|__[%d]%s %s %s\n", line, name ? name : "",
                         file ? file : "", note ? note : "");
        // snprintf returns the length it wanted, not what it wrote. With n = 20 and m = 600 the
        // line is cut, and n becomes 20 + 491 = 511, the index of the final zero.
        if (m > 0)
            n += m >= static_cast<int>(sizeof(d_->line)) - n ? static_cast<int>(sizeof(d_->line)) - n - 1 : m;
        ++d_->depth;
        FILE* out = d_->stream.load(std::memory_order_relaxed);
        if (!out) out = stderr;
        fwrite(buf, 1, static_cast<size_t>(n), out);
        fflush(out);
    }
    // Read after the write and outside the lock, so the cost of printing this line is not counted
    // in the scope's time.
    return steady_nanos();
}

void Func_Tracer::deep_out(uint32_t thread_number, int line, int64_t start) {
    if (!enabled()) return;
    // Taken before the lock, so waiting for another thread's line is not measured. A start of 0
    // means the scope opened while tracing was off, and it is shown as 0.000us.
    double elapsed_us = start < 1 ? 0.0 : static_cast<double>(steady_nanos() - start) / 1000.0;
    std::lock_guard<std::mutex> lock(d_->mutex);
    // A scope that opened while tracing was off never raised the depth; the test keeps the
    // unsigned counter from wrapping below 0.
    if (d_->depth > 0) --d_->depth;
    char* buf = d_->line;
    int n = write_indent(buf, thread_number, d_->depth);
    int m = snprintf(buf + n, sizeof(d_->line) - n, "|__[%d]@ (%.3lfus)\n", line, elapsed_us);
    if (m > 0)
        n += m >= static_cast<int>(sizeof(d_->line)) - n ? static_cast<int>(sizeof(d_->line)) - n - 1 : m;
    FILE* out = d_->stream.load(std::memory_order_relaxed);
    if (!out) out = stderr;
    fwrite(buf, 1, static_cast<size_t>(n), out);
    fflush(out);
}

TCell::TCell(Func_Tracer* tracer, uint32_t thread_number, const char* name, const char* file, int line,
             const char* note)
    : tracer_(tracer), thread_number_(thread_number), line_(line), start_(0) {
    // A null tracer makes the whole scope a no-op, here and in the destructor.
    if (tracer_) start_ = tracer_->deep_in(thread_number_, name, file, line_, note);
}

TCell::~TCell() {
    if (tracer_) tracer_->deep_out(thread_number_, line_, start_);
}

}  // namespace tolk
