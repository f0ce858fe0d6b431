#pragma once

#include <string>

// Decisions of the window that need no window toolkit.

namespace window {

// The text of the default error box for a failure's `message`: a full stop
// is appended when the last character has a code above that of ".". The
// message is UTF-8, where every character beyond ASCII ends in a byte of
// 0x80 or above, so the last byte decides.
std::string WithFullStop(std::string message);

}  // namespace window
