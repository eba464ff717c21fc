#pragma once

// Helpers shared by the text and JSON readers and writers of values (internal to the library).

#include <cstddef>
#include <string>

namespace tolk::value_io {

// Deepest nesting of lists and maps a reader accepts; deeper input fails instead of exhausting the stack.
constexpr int kMaxDepth = 256;

// Counts the nesting of readers on the calling thread; `ok()` is false past kMaxDepth.
class DepthGuard {
  public:
    DepthGuard();
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// Skips JSON blanks and "//" comments from `pos`; returns the new position. A lone "/" sets *bad.
size_t skip_json_blanks(const char* text, size_t pos, bool* bad);

// `bytes` in double quotes with every '"' and '\' preceded by a backslash.
std::string json_quote(const char* bytes, size_t length);

// Locale-independent number texts: "%lf" (six decimals) and the stream default ("%g").
std::string format_fixed(double d);
std::string format_general(double d);

// Reads the head "{<tag>" [":" N] "}" of a list or map text. On success *body is the first character after
// "}" and *length the body's length: N clamped to what follows, or all of it when N is absent. A ":" without
// a number is reported on stderr under `what` and read as no length.
bool read_sized_head(const char* text, const char* tag, const char* what, const char** body,
                     long long* length);

}  // namespace tolk::value_io
