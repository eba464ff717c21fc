/*
 * Holds the helpers that value reading and writing share: a nesting limit, blank skipping, JSON
 * quoting, number formatting and the parsing of a container's header. The parsers work on
 * zero-terminated text and hand back positions or pointers into it, so that text must outlive
 * their results.
 */
#include "utils/value_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utils/c_locale_scope.h"

namespace tolk::value_io {

namespace {
// One count per thread, shared by all guards alive on it. It rises even for a refused guard,
// because the destructor lowers it unconditionally.
thread_local int t_depth = 0;
}

DepthGuard::DepthGuard() : ok_(++t_depth <= kMaxDepth) {}

DepthGuard::~DepthGuard() {
    --t_depth;
}

size_t skip_json_blanks(const char* text, size_t pos, bool* bad) {
    for (;;) {
        char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            ++pos;
        } else if (c == '/') {
            // Reading one character ahead stays in bounds, as it is at worst the terminator. `bad`
            // is only ever set here, so the caller must start it as false.
            if (text[pos + 1] != '/') {
                if (bad) *bad = true;
                return pos;
            }
            pos += 2;
            while (text[pos] && text[pos] != '\n')
                ++pos;
            if (text[pos] == '\n') ++pos;
        } else {
            return pos;
        }
    }
}

std::string json_quote(const char* bytes, size_t length) {
    std::string out;
    out.reserve(length + 2);
    out.push_back('"');
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == '"' || bytes[i] == '\\') out.push_back('\\');
        out.push_back(bytes[i]);
    }
    out.push_back('"');
    return out;
}

std::string format_fixed(double d) {
    CLocaleScope c_locale;
    // Fits the largest double: sign, 309 digits, point and 6 decimals make 317 characters.
    char buf[512];
    snprintf(buf, sizeof(buf), "%lf", d);
    return buf;
}

std::string format_general(double d) {
    CLocaleScope c_locale;
    char buf[64];
    snprintf(buf, sizeof(buf), "%g", d);
    return buf;
}

bool read_sized_head(const char* text, const char* tag, const char* what, const char** body,
                     long long* length) {
    const size_t tag_len = strlen(tag);
    if (!text || text[0] != '{' || strncmp(text + 1, tag, tag_len) != 0) return false;
    const char* after_tag = text + 1 + tag_len;
    const char* close = strchr(after_tag, '}');
    if (!close) return false;
    *body = close + 1;
    // Stands as the length when the header gives none, and caps one that is too large:
    // "{list:99}[i]1`" has 5 characters left, so the length becomes 5.
    const long long remaining = static_cast<long long>(strlen(*body));
    *length = remaining;
    if (*after_tag == ':') {
        char* end = nullptr;
        const long long parsed = strtoll(after_tag + 1, &end, 10);
        if (end == after_tag + 1) {
            fprintf(stderr, "> %s:read() err: data='%s', missing 'len'.\n", what, text);
        } else {
            *length = parsed < 0 ? 0 : (parsed > remaining ? remaining : parsed);
        }
    }
    return true;
}

}  // namespace tolk::value_io
