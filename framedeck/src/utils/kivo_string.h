#pragma once

#include <string>

#include "framedeck_api.h"

// Text helpers on zero-terminated byte texts. Whitespace means blank, tab, line feed and carriage return.
namespace kivo {

// The 62 characters rand_str draws from.
FRAMEDECK_API extern const char g_ascii[];

// Pointer to the first non-whitespace character inside the same text.
FRAMEDECK_API char* trim_begin(char* text);
FRAMEDECK_API const char* trim_begin(const char* text);
// Cuts trailing whitespace in place; never removes the first character. Returns `text`.
FRAMEDECK_API char* trim_end(char* text);
// trim_end, then trim_begin.
FRAMEDECK_API char* trim(char* text);
// Skips leading characters found in `set`; returns `text` itself when the text or the set is empty.
FRAMEDECK_API char* trim_begin2(char* text, const char* set);
// Zeroes trailing characters found in `set`, never the first character. Returns `text`.
FRAMEDECK_API char* trim_end2(char* text, const char* set);

// printf into a text of exactly the needed size; numbers are written in the "C" locale whatever the
// process locale is. Empty when the buffer cannot be had.
FRAMEDECK_API std::string str_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether `text` starts (ends) with `prefix` (`suffix`): bytes compared exactly when `match_case`, else
// ignoring ASCII case. False when either is null or the text is shorter.
FRAMEDECK_API bool begin_width(const char* text, const char* prefix, bool match_case);
FRAMEDECK_API bool end_width(const char* text, const char* suffix, bool match_case);

// Case change in place; return `text`.
FRAMEDECK_API char* str_to_lower(char* text);
FRAMEDECK_API char* str_to_upper(char* text);

// `n` characters from g_ascii (empty for n <= 0). Seeds the C generator with the time plus a call counter.
FRAMEDECK_API std::string rand_str(int n);

// Replaces `from` by `to`, searching from the start again after each replacement (so "aa"->"a" on "aaaa"
// gives "a"). An empty `from` changes nothing; a `to` containing `from` is replaced once per occurrence
// (as str_replace_all_distinct), since searching again would never end.
FRAMEDECK_API std::string str_replace_all(std::string text, const std::string& from, const std::string& to);
// Replaces every occurrence in the given text exactly once ("aa"->"a" on "aaaa" gives "aa").
FRAMEDECK_API std::string str_replace_all_distinct(std::string text, const std::string& from,
                                                   const std::string& to);

}  // namespace kivo
