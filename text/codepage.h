#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// UTF-8 text of 8-bit bytes in the Windows code page `codepage` (936, 1252,
// 1251, 10000, ...), converted by the system. Bytes the code page cannot map
// become U+FFFD. Returns nullopt when the system knows no converter for it.
std::optional<std::string> DecodeCodePage(std::string_view bytes, int codepage);

}  // namespace text
