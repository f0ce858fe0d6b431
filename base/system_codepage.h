#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// UTF-8 text of `bytes` in the Windows code page `codepage` through the
// system's converter: iconv, or MultiByteToWideChar on Windows. U+FFFD
// replaces each byte that starts a sequence the code page cannot map, and
// the conversion goes on after it. nullopt when the system has no converter
// for the code page.
std::optional<std::string> SystemDecodeCodePage(std::string_view bytes,
                                                int codepage);

}  // namespace base
