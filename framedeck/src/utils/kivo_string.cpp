/*
 * Trims, compares, formats, randomizes and replaces byte texts. The trim and case functions
 * allocate nothing: they write into the caller's buffer or return a pointer inside it, so the
 * caller's original pointer stays the one to free, and a null text comes back as null. Formatting,
 * random text and replacement return a std::string instead. The only state kept here between calls
 * is the counter that varies the seed of rand_str.
 */
#include "utils/kivo_string.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "utils/c_locale_scope.h"

namespace kivo {

const char g_ascii[] = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::atomic<unsigned> g_rand_counter{0};

}  // namespace

char* trim_begin(char* text) {
    if (!text) return text;
    while (is_space(*text))
        ++text;
    return text;
}

const char* trim_begin(const char* text) {
    if (!text) return text;
    while (is_space(*text))
        ++text;
    return text;
}

char* trim_end(char* text) {
    if (!text) return text;
    size_t n = strlen(text);
    while (n > 1 && is_space(text[n - 1]))
        text[--n] = '\0';
    return text;
}

// An all-blank text keeps one blank after trim_end, which trim_begin then steps over: for three
// blanks the result points at the terminator now at index 1.
char* trim(char* text) {
    return trim_begin(trim_end(text));
}

char* trim_begin2(char* text, const char* set) {
    if (!text || !*text || !set || !*set) return text;
    // strchr also finds the terminator of `set`, so without the test of *text the loop would run
    // past the end.
    while (*text && strchr(set, *text))
        ++text;
    return text;
}

char* trim_end2(char* text, const char* set) {
    if (!text || !*text || !set || !*set) return text;
    size_t n = strlen(text);
    while (n > 1 && strchr(set, text[n - 1]))
        text[--n] = '\0';
    return text;
}

std::string str_format(const char* format, ...) {
    if (!format) return std::string();
    tolk::CLocaleScope c_locale;
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it works on a copy and leaves `args` fresh for the real
    // write.
    va_list measure;
    va_copy(measure, args);
    int n = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string out;
    if (n > 0) {
        char* buf = static_cast<char*>(calloc(static_cast<size_t>(n) + 1, 1));
        if (buf) {
            vsnprintf(buf, static_cast<size_t>(n) + 1, format, args);
            out.assign(buf, static_cast<size_t>(n));
            free(buf);
        }
    }
    va_end(args);
    return out;
}

bool begin_width(const char* text, const char* prefix, bool match_case) {
    if (!text || !prefix) return false;
    size_t tn = strlen(text), pn = strlen(prefix);
    if (tn < pn) return false;
    return match_case ? strncmp(text, prefix, pn) == 0 : strncasecmp(text, prefix, pn) == 0;
}

bool end_width(const char* text, const char* suffix, bool match_case) {
    if (!text || !suffix) return false;
    size_t tn = strlen(text), sn = strlen(suffix);
    if (tn < sn) return false;
    // Both texts end at their terminator, so comparing from here covers the whole suffix:
    // "movie.MP4" (9) with ".mp4" (4) compares from index 5.
    const char* tail = text + (tn - sn);
    return match_case ? strcmp(tail, suffix) == 0 : strcasecmp(tail, suffix) == 0;
}

char* str_to_lower(char* text) {
    if (!text) return text;
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return text;
}

char* str_to_upper(char* text) {
    if (!text) return text;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return text;
}

std::string rand_str(int n) {
    if (n <= 0) return std::string();
    unsigned counter = g_rand_counter.fetch_add(1);
    // The counter gives calls within the same second different seeds. srand reseeds the generator
    // shared by the whole process.
    srand(static_cast<unsigned>(time(nullptr)) + counter);
    std::string out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(g_ascii[rand() % 62]);
    return out;
}

std::string str_replace_all(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    if (to.find(from) != std::string::npos) return str_replace_all_distinct(std::move(text), from, to);
    const size_t from_len = from.size();
    // Searching from the start also catches matches formed by joining: "ab" replaced by nothing
    // turns "aabb" into "ab", then into an empty text.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from)) {
        text.replace(pos, from_len, to);
    }
    return text;
}

std::string str_replace_all_distinct(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    // Resuming behind the inserted text keeps it from being matched again: "a" to "aa" on "aba"
    // gives "aabaa".
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

}  // namespace kivo
