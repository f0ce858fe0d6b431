#pragma once

#include <string>
#include <string_view>

namespace conversion {

// The cell text cleaned for conversion: every code point 0..32 and every
// ideographic space (U+3000) removed wherever it stands.
std::string StripBlanks(std::string_view cell);

// True when StripBlanks would change `cell`.
bool HasBlanks(std::string_view cell);

// The same into `out`, reusing its storage (for callers cleaning many cells).
void StripBlanksInto(std::string_view cell, std::string& out);

// `s` without code points 0..32 at either end.
std::string_view TrimBlanks(std::string_view s);

}  // namespace conversion
