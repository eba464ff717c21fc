#pragma once

#include <cstdint>
#include <cstdio>

#include "framedeck_api.h"

namespace tolk {

// Widest indentation of a trace line, in characters.
constexpr int s_level_len = 160;

// Low 32 bits of the calling thread's kernel id; the thread number of trace lines.
FRAMEDECK_API uint32_t current_thread_number();

// Call-depth tracer: indented entry and exit lines with the elapsed time for chosen operations. Off at
// creation; when off each call costs one test. The depth is shared by all threads and guarded, with the
// printing, by the tracer's own mutex.
class FRAMEDECK_API Func_Tracer {
  public:
    Func_Tracer();
    virtual ~Func_Tracer();
    Func_Tracer(const Func_Tracer&) = delete;
    Func_Tracer& operator=(const Func_Tracer&) = delete;

    // The process-wide tracer, created once on first use.
    static Func_Tracer* instance();

    // Prints the entry line and returns the steady clock in nanoseconds, or 0 when tracing is off.
    int64_t deep_in(uint32_t thread_number, const char* name, const char* file, int line, const char* note);
    // Prints the exit line with the time elapsed since `start` (from deep_in).
    void deep_out(uint32_t thread_number, int line, int64_t start);

    void setEnabled(bool enabled);
    bool enabled() const;
    // Null selects the standard error stream again; the tracer never owns the stream.
    void setStream(FILE* stream);
    uint32_t depth() const;

  private:
    struct State;
    State* d_;
};

// Scope object: an entry line when built, the matching exit line when it ends.
class FRAMEDECK_API TCell {
  public:
    TCell(Func_Tracer* tracer, uint32_t thread_number, const char* name, const char* file, int line,
          const char* note);
    ~TCell();
    TCell(const TCell&) = delete;
    TCell& operator=(const TCell&) = delete;

  private:
    Func_Tracer* tracer_;
    uint32_t thread_number_;
    int32_t line_;
    int64_t start_;
};

}  // namespace tolk

#define TOLK_TRACE_CAT2(a, b) a##b
#define TOLK_TRACE_CAT(a, b) TOLK_TRACE_CAT2(a, b)
// Traces the enclosing scope under `name` with an optional note.
#define TOLK_TRACE(name, note)                                                                        \
    ::tolk::TCell TOLK_TRACE_CAT(tolk_trace_cell_, __LINE__)(::tolk::Func_Tracer::instance(),         \
                                                             ::tolk::current_thread_number(), (name), \
                                                             __FILE__, __LINE__, (note))
