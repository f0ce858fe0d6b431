#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates, at most
// U+10FFFF).
bool IsValidUtf8(std::string_view s);

// Decodes the code point at `pos` and advances `pos` past it. A byte that
// does not start a well-formed sequence yields U+FFFD and advances by one.
char32_t NextCodePoint(std::string_view s, size_t& pos);

// Appends the UTF-8 form of `cp` (U+FFFD for values that are no code point).
void AppendUtf8(std::string& out, char32_t cp);

// Number of code points in `s`, counting each malformed byte as one.
size_t CountCodePoints(std::string_view s);

// Converts UTF-16 little-endian bytes to UTF-8; an unpaired surrogate
// becomes U+FFFD and an odd trailing byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

// Removes a leading UTF-8 byte-order mark, if any.
std::string_view StripUtf8Bom(std::string_view s);

}  // namespace text
