#include "utils/kivo_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace kivo {

namespace {

const char* byte_charset(bool utf8) {
    return utf8 ? "UTF-8" : "GBK";
}

// Converts `in_bytes` bytes with iconv from `from` to `to`. Returns false (after printing the message of
// the failed step) when the converter cannot be opened, the input is not valid in `from` or has no
// counterpart in `to`, or memory cannot be had.
bool convert(const char* from, const char* to, const char* in, size_t in_bytes, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        printf("Bad Parameter\n");
        return false;
    }
    // Worst case: every input byte becomes a 4-byte wide unit, or a wide unit becomes 4 UTF-8 bytes.
    size_t capacity = in_bytes * 4 + 8;
    char* buf = static_cast<char*>(calloc(capacity, 1));
    if (!buf) {
        printf("calloc failed..\n");
        iconv_close(cd);
        return false;
    }
    char* in_ptr = const_cast<char*>(in);
    size_t in_left = in_bytes;
    char* out_ptr = buf;
    size_t out_left = capacity;
    bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1) && in_left == 0;
    // Flush any shift state; harmless for these stateless encodings.
    if (ok) ok = iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<size_t>(-1);
    if (ok && out_ptr == buf) ok = false;  // nothing converted counts as a failure, as the measure step
    if (ok) {
        out->assign(buf, static_cast<size_t>(out_ptr - buf));
    } else {
        printf("Can not Transfer!!!\n");
    }
    free(buf);
    iconv_close(cd);
    return ok;
}

}  // namespace

std::wstring multiByte2WideChar(const std::string& text, bool utf8, bool* ok) {
    size_t n = strnlen(text.c_str(), text.size());
    if (n == 0) {
        if (ok) *ok = true;
        return std::wstring();
    }
    if (ok) *ok = false;
    std::string raw;
    if (!convert(byte_charset(utf8), "WCHAR_T", text.data(), n, &raw)) return std::wstring();
    if (ok) *ok = true;
    return std::wstring(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / sizeof(wchar_t));
}

std::string wideChar2MultiByte(const std::wstring& text, bool utf8, bool* ok) {
    size_t n = wcsnlen(text.c_str(), text.size());
    if (n == 0) {
        if (ok) *ok = true;
        return std::string();
    }
    if (ok) *ok = false;
    std::string out;
    if (!convert("WCHAR_T", byte_charset(utf8), reinterpret_cast<const char*>(text.data()),
                 n * sizeof(wchar_t), &out)) {
        return std::string();
    }
    if (ok) *ok = true;
    return out;
}

std::string GBKToUTF8(const std::string& text) {
    bool ok = false;
    std::wstring wide = multiByte2WideChar(text, false, &ok);
    if (!ok) return std::string();
    std::string out = wideChar2MultiByte(wide, true, &ok);
    return ok ? out : std::string();
}

std::string UTF8ToGBK(const std::string& text) {
    bool ok = false;
    std::wstring wide = multiByte2WideChar(text, true, &ok);
    if (!ok) return std::string();
    std::string out = wideChar2MultiByte(wide, false, &ok);
    return ok ? out : std::string();
}

std::string Unicode2ACSII(const wchar_t* text, bool utf8) {
    if (!text) return std::string();
    return wideChar2MultiByte(text, utf8, nullptr);
}

std::wstring ASCII2Unicode(const char* text, bool utf8) {
    if (!text) return std::wstring();
    return multiByte2WideChar(text, utf8, nullptr);
}

}  // namespace kivo
