#pragma once

#include <string>
#include <string_view>

namespace conversion {

// The cell text cleaned for conversion: every code point 0..32 and every
// ideographic space (U+3000) removed wherever it stands. A cell without
// any is given back as it is (a view of `cell`); otherwise the cleaned text
// is made in `room`, whose storage is reused from call to call, and the
// view is of `room`, valid until `room` changes.
std::string_view StripBlanks(std::string_view cell, std::string& room);

// `s` without code points 0..32 at either end.
std::string_view TrimBlanks(std::string_view s);

}  // namespace conversion
