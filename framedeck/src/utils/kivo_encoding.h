#pragma once

#include <string>

#include "framedeck_api.h"

// Conversions between GBK or UTF-8 bytes and wide text (32-bit code units). They go through iconv and
// never touch the process-wide locale, so any thread may convert at any time. Failures print one of
// "Bad Parameter", "Can not Transfer!!!" or "calloc failed.." on standard output and give an empty
// result with *ok false; an empty input gives an empty result with *ok true.
namespace kivo {

// `utf8` selects UTF-8 bytes, otherwise GBK. The input ends at its first zero byte.
FRAMEDECK_API std::wstring multiByte2WideChar(const std::string& text, bool utf8, bool* ok);
FRAMEDECK_API std::string wideChar2MultiByte(const std::wstring& text, bool utf8, bool* ok);

// Empty when either step fails.
FRAMEDECK_API std::string GBKToUTF8(const std::string& text);
FRAMEDECK_API std::string UTF8ToGBK(const std::string& text);

// One step on a zero-terminated input; empty on failure (or a null input).
FRAMEDECK_API std::string Unicode2ACSII(const wchar_t* text, bool utf8);
FRAMEDECK_API std::wstring ASCII2Unicode(const char* text, bool utf8);

}  // namespace kivo
