#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The Windows code page number of an encoding label as web pages and XML
// declarations write it ("gb2312", "GBK", "big5", "shift_jis",
// "windows-1252", "iso-8859-1", "utf-8", ...), from the project's own table:
// the labels browsers know, for the encodings both iconv and Windows
// convert. Case and surrounding blanks do not count. nullopt for any other
// label.
std::optional<int> CodePageOfLabel(std::string_view label);

// UTF-8 text of 8-bit bytes in the Windows code page `codepage` (936, 1252,
// 1251, 10000, ...). GBK (936) and GB18030 (54936) come from the project's
// own tables (see text/gbk.h), UTF-8, UTF-16 and ASCII from the program,
// the same on every system; every other code page from the system (iconv;
// MultiByteToWideChar on Windows). Bytes the code page cannot map become
// U+FFFD. Returns nullopt when the system knows no converter for it.
std::optional<std::string> DecodeCodePage(std::string_view bytes, int codepage);

}  // namespace text
