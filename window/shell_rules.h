#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/check_field.h"
#include "conversion/notices.h"

// Decisions of the window that need no window toolkit.

namespace window {

// The text of the default error box for a failure's `message`: a full stop
// is appended when the last character has a code above that of ".". The
// message is UTF-8, where every character beyond ASCII ends in a byte of
// 0x80 or above, so the last byte decides.
std::string WithFullStop(std::string message);

// What the status line tells.
struct StatusFacts {
  std::string workbook;              // the file's name; empty before any
  int records = 0;                   // record rows of the table
  std::optional<uint64_t> problems;  // nothing before a check
  size_t notices = 0;                // notices and hints
  size_t id_hints = 0;               // of them, about identity numbers
  std::string current_cell;          // "B10", empty when none
  std::string saved;                 // the saved file's path, empty if none
  std::string sheet;     // the sheet chosen instead of the first, if any
  std::string failed;    // the file that failed to open since, if any
  bool changed = false;  // the workbook changed on disk since it was read
};

// The status line's lines, in order: the workbook (and the sheet chosen),
// records and problems, notices (those about identity numbers apart, when
// there are any) and the current cell, and the last thing that happened to
// the files: a failed open, the workbook changed on disk, or where the file
// was saved.
std::vector<std::string> StatusLines(const StatusFacts& facts);

// The problems an error report counts: the lines that name a cell, and
// those its last line says it does not list. `cells` names the cell of
// each line of `report`.
uint64_t ProblemCount(const std::vector<std::string>& report,
                      const std::vector<conversion::ProblemCell>& cells);

// The cell of each report line as a sheet cell, nothing for a line that
// names none.
std::vector<std::optional<conversion::SheetCell>> ReportCells(
    const std::vector<conversion::ProblemCell>& cells);

// One entry of the dialog of notices and hints: a notice's line, or, below
// a notice that names several cells, one of them; `cell` is where choosing
// it goes.
struct NoticeEntry {
  std::string text;
  std::optional<conversion::SheetCell> cell;
  // Choosing it imports this worksheet instead of the one shown.
  std::optional<std::string> sheet;
};
std::vector<NoticeEntry> NoticeEntries(
    const std::vector<conversion::Notice>& notices);

// Appends to `entries` one entry for each of `sheets` (the other worksheets
// that hold data) that offers to import it instead; a sheet without a name
// cannot be asked for and is left out.
void AddSheetEntries(const std::vector<std::string>& sheets,
                     std::vector<NoticeEntry>& entries);

// The "^-^提示" box's text after an import whose first worksheet, read
// because none was chosen, is hidden; `others`: other worksheets hold data.
std::string HiddenSheetMessage(const std::string& sheet, bool others);

// The warning box's text after an import whose notices say rows or columns
// were not read; nothing when none say so.
std::optional<std::string> UnreadWarning(
    const std::vector<conversion::Notice>& notices);

// The box's text after a check that passed while identity number hints
// or data not read remain (`notices` the import's and the check's); nothing
// when there are none.
std::optional<std::string> CheckedWarning(
    const std::vector<conversion::Notice>& notices);

}  // namespace window
