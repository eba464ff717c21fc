// The JSON dialect of Value: raw keys, only '"' and '\' escaped, "//" comments, stream-default doubles.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "utils/c_locale_scope.h"
#include "utils/value.h"
#include "utils/value_array.h"
#include "utils/value_io.h"
#include "utils/value_map.h"

namespace tolk {

// Dispatches on the tag. A map writes itself and calls back here with `indent` + 1 for each entry,
// so `indent` is a nesting level and not a count of spaces; scalars ignore it and `pretty`.
std::string Value::writeJson(bool pretty, int indent) const {
    switch (tag_) {
        case VT_NULL:
            return "null";
        case VT_BOOL:
            return payload_.b ? "true" : "false";
        case VT_INT:
            return std::to_string(payload_.i);
        case VT_DOUBLE:
            // JSON has no infinities or not-a-number; they are written as null.
            if (!std::isfinite(payload_.d)) return "null";
            // The general form drops a zero fraction: 2.0 is written as "2", which readJson takes
            // back as VT_INT.
            return value_io::format_general(payload_.d);
        case VT_STRING:
            return value_io::json_quote(block_ ? block_ : "", block_ ? static_cast<size_t>(length_) : 0);
        case VT_MAP:
        case VT_LIST:
            return payload_.container ? payload_.container->writeJson(pretty, indent) : "null";
        // These kinds have no JSON counterpart. readJson gives their quoted text back as
        // VT_STRING, so the tag does not survive a round trip.
        case VT_INT2:
        case VT_INT4:
        case VT_DOUBLE2:
        case VT_DOUBLE4:
        case VT_POINTER:
        case VT_ADDRESS:
        case VT_ERROR: {
            // The text form in quotes; an error message may hold quotes, so they are escaped as in strings.
            std::string text = write();
            return value_io::json_quote(text.data(), text.size());
        }
        default:
            return std::string();
    }
}

// Reads one value, chosen by its first character after blanks and comments. `*used` counts from
// `text` and includes those blanks, so a caller can continue at `text` + `*used`; what follows the
// value is not looked at. On failure it tells how far reading got.
bool Value::readJson(const char* text, int* used) {
    clear();
    if (used) *used = 0;
    if (!text) return false;
    bool bad = false;
    size_t pos = value_io::skip_json_blanks(text, 0, &bad);
    auto finish = [&](size_t at, bool ok) {
        if (used) *used = static_cast<int>(at);
        return ok;
    };
    if (bad || text[pos] == '\0') return finish(pos, false);
    const char* p = text + pos;

    // A list or map that fails half way is still stored with what its reader kept, so false does
    // not mean that the value is null.
    if (*p == '[') {
        ValueArray list;
        int n = 0;
        bool ok = list.readJson(p, &n);
        setArray(list);
        return finish(pos + static_cast<size_t>(n), ok);
    }
    if (*p == '{') {
        auto map = std::make_unique<ValueMap>();
        int n = 0;
        bool ok = map->readJson(p, &n);
        payload_.container = map.release();  // adopted: the entries read are never copied
        tag_ = VT_MAP;
        return finish(pos + static_cast<size_t>(n), ok);
    }
    if (*p == '"') {
        std::string bytes;
        // Collects the bytes between the quotes with the backslashes removed: the text "a\"b"
        // gives a"b. No escape has a special meaning, so \n gives the letter n.
        const char* q = p + 1;
        while (*q && *q != '"') {
            if (*q == '\\' && q[1]) ++q;  // the backslash makes the next byte literal
            bytes.push_back(*q);
            ++q;
        }
        if (*q == '"') ++q;
        tag_ = VT_STRING;
        setBlock(bytes.data(), static_cast<int32_t>(bytes.size()));
        // The tag is tested again after setBlock, so success means that the value is still a
        // string once its bytes were handed over.
        return finish(static_cast<size_t>(q - text), tag_ == VT_STRING);
    }
    if (strncmp(p, "true", 4) == 0 || strncmp(p, "false", 5) == 0) {
        bool b = *p == 't';
        *this = Value(b);
        return finish(pos + (b ? 4 : 5), true);
    }
    // clear() has already made the value null, so only the length has to be reported.
    if (strncmp(p, "null", 4) == 0) return finish(pos + 4, true);

    // Number: optional '-', digits, optional fraction, optional exponent.
    const char* q = p;
    if (*q == '-') ++q;
    const char* digits = q;
    while (*q >= '0' && *q <= '9')
        ++q;
    bool is_double = false;
    if (*q == '.') {
        is_double = true;
        ++q;
        while (*q >= '0' && *q <= '9')
            ++q;
    }
    // The exponent counts only with a digit in it: "1e5" is a double, while "1e" is the integer 1
    // with one character used.
    if ((*q == 'e' || *q == 'E') && q > digits) {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (*e >= '0' && *e <= '9') {
            is_double = true;
            while (*e >= '0' && *e <= '9')
                ++e;
            q = e;
        }
    }
    // strtod takes its decimal separator from the locale, while the scan above accepts only '.';
    // the scope must therefore cover the conversions below.
    CLocaleScope c_locale;
    char* end = nullptr;
    errno = 0;
    if (is_double) {
        double d = strtod(p, &end);
        if (end == p) {
            printf("[json] parser 'double' error: %s", p);
            return finish(pos, false);
        }
        *this = Value(d);
    } else {
        long long i = strtoll(p, &end, 10);
        // Without scanned digits the text is refused even where strtoll would take it, as in "+5".
        // A number beyond 64 bits saturates at the nearest limit.
        if (end == p || q == digits) {
            printf("[json] parser 'int' error: %s", p);
            return finish(pos, false);
        }
        *this = Value(static_cast<int64_t>(i));
    }
    return finish(static_cast<size_t>(q - text), true);
}

}  // namespace tolk
