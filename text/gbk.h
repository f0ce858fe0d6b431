#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Width of UTF-8 text as the receiving system counts it in GBK: 1 for every
// ASCII character (below U+0080), 2 for every other code point.
size_t GbkWidth(std::string_view utf8);

// The GBK bytes of UTF-8 text as written to the saved file, the same on
// every system: each non-ASCII character GBK holds becomes its two bytes
// from the project's own table (text/gbk_table.inc). Every other character
// is written as an XML character reference "&#xHEX;" (upper-case
// hexadecimal, no leading zeros) so nothing is lost: characters outside
// GBK, the euro sign (one byte 0x80 in code page 936, which strict GBK
// readers refuse) and the private-use characters U+E000-U+E864 (GBK's
// user-defined pairs, which they refuse too).
std::string Utf8ToGbkForXml(std::string_view utf8);

// The same, appended to `out`.
void AppendGbkForXml(std::string& out, std::string_view utf8);

// The most bytes WriteGbkEscapedForXml writes for `bytes` bytes of UTF-8:
// a byte that starts no character becomes the eight of "&#xFFFD;".
constexpr size_t GbkEscapedBound(size_t bytes) { return 8 * bytes; }

// Writes at `out` what AppendGbkForXml gives for `utf8` with "&", "<" and
// ">" first replaced by "&amp;", "&lt;" and "&gt;" (a cell's text inside
// its element), in one pass; `out` has room for GbkEscapedBound of its
// size. Returns the end of what was written.
char* WriteGbkEscapedForXml(char* out, std::string_view utf8);
// The same, setting `common` to false when a character beyond ASCII is not
// one of the common Chinese characters U+4E00..U+9FA5 (and leaving it as
// it was otherwise).
char* WriteGbkEscapedForXml(char* out, std::string_view utf8, bool& common);

// Whether the saved file holds code point `cp` as GBK bytes; when not, it is
// written as GbkReference(cp).
bool GbkHolds(char32_t cp);

// The character reference "&#xHEX;" a code point GBK lacks is written as.
std::string GbkReference(char32_t cp);

// UTF-8 text of GBK bytes from the same table, or nullopt when the bytes are
// not GBK. A user-defined or unassigned pair reads as the private-use
// character it stands for (U+E000-U+E864); the single byte 0x80 reads as
// the euro sign.
std::optional<std::string> GbkToUtf8(std::string_view gbk);

// The same, with U+FFFD for each byte that starts no GBK character (a lead
// byte without its trail byte, 0xFF); the decoding goes on after it.
std::string GbkToUtf8Lenient(std::string_view gbk);

// UTF-8 text of GB18030 bytes, the same on every system: GBK's pairs with
// the characters GB18030 gives some of them, and its four-byte sequences
// (text/gb18030_table.inc). U+FFFD for each byte that starts no character,
// as above.
std::string Gb18030ToUtf8Lenient(std::string_view gb18030);

}  // namespace text
