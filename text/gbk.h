#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Width of UTF-8 text as the receiving system counts it in GBK: 1 for every
// ASCII character (below U+0080), 2 for every other code point.
size_t GbkWidth(std::string_view utf8);

// The GBK bytes of UTF-8 text as written to the saved file. Every non-ASCII
// character is converted by the system's GBK converter; one that it cannot
// give as exactly two bytes is written as an XML character reference
// "&#xHEX;" (upper-case hexadecimal, no leading zeros) so nothing is lost.
std::string Utf8ToGbkForXml(std::string_view utf8);

// The same, appended to `out`.
void AppendGbkForXml(std::string& out, std::string_view utf8);

// Whether the saved file holds code point `cp` as GBK bytes; when not, it is
// written as GbkReference(cp).
bool GbkHolds(char32_t cp);

// The character reference "&#xHEX;" a code point GBK lacks is written as.
std::string GbkReference(char32_t cp);

// UTF-8 text of GBK bytes through the system's converter, or nullopt when
// the bytes are not valid GBK.
std::optional<std::string> GbkToUtf8(std::string_view gbk);

}  // namespace text
