#pragma once

#include <optional>
#include <string>
#include <string_view>

// Decisions of the window that need no window toolkit.

namespace window {

// The text of the default error box for a failure's `message`: a full stop
// is appended when the last character has a code above that of ".". The
// message is UTF-8, where every character beyond ASCII ends in a byte of
// 0x80 or above, so the last byte decides.
std::string WithFullStop(std::string message);

// A cell named by a line of the error report, both numbers 1-based.
struct ProblemCell {
  int sheet_row;
  int column;
};

// The cell that `line` names: "第R行，第C列，..." for a check message, or
// "(第R行，第C列)与..." for a repeated number (the later of the two rows).
// Nothing for the report heading, XML lines and anything else.
std::optional<ProblemCell> ProblemCellOfLine(std::string_view line);

}  // namespace window
