#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/notices.h"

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

// What the status line tells.
struct StatusFacts {
  std::string workbook;              // the file's name; empty before any
  int records = 0;                   // record rows of the table
  std::optional<int> problems;       // nothing before a check
  size_t notices = 0;                // notices and hints
  std::string current_cell;          // "B10", empty when none
  std::string saved;                 // the saved file's path, empty if none
};

// The status line's lines, in order: the workbook, records and problems,
// notices and the current cell, where the file was saved.
std::vector<std::string> StatusLines(const StatusFacts& facts);

// The problems an error report counts: its lines after the heading.
int ProblemCount(const std::vector<std::string>& report);

// The cells of each line of the output pane (nothing for lines naming none).
std::vector<std::optional<conversion::SheetCell>> ReportCells(
    const std::vector<std::string>& lines);

// One entry of the dialog of notices and hints: a notice's line, or, below
// a notice that names several cells, one of them; `cell` is where choosing
// it goes.
struct NoticeEntry {
  std::string text;
  std::optional<conversion::SheetCell> cell;
};
std::vector<NoticeEntry> NoticeEntries(
    const std::vector<conversion::Notice>& notices);

// The warning box's text after an import whose notices say rows or columns
// were not read; nothing when none say so.
std::optional<std::string> UnreadWarning(
    const std::vector<conversion::Notice>& notices);

}  // namespace window
