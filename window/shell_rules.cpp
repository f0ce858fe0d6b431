/*
 * Turns the window's state, the results of a check and the notices into the texts and lists to be
 * shown. Each function works from its arguments and fixed texts and keeps nothing between calls,
 * so they can be called in any order; AddSheetEntries alone changes a list handed to it. Where
 * there is nothing to warn of, the warnings return no value instead of an empty text.
 */
#include "window/shell_rules.h"

#include "conversion/texts.h"
#include "window/window_texts.h"

namespace window {

// Compares the last byte with '.': letters, digits and the bytes of Chinese characters lie above
// it and get a stop, while "done." and "(x)" stay as they are. Without the cast, bytes from 0x80
// up would be negative where char is signed, and Chinese messages would get none.
std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message.push_back('.');
  }
  return message;
}

// Gives four lines whatever the facts are: workbook, counts, notices and the state of the save.
std::vector<std::string> StatusLines(const StatusFacts& facts) {
  std::vector<std::string> lines;
  if (facts.workbook.empty()) {
    lines.emplace_back(kStatusNoWorkbook);
  } else {
    lines.push_back(facts.workbook);
    if (!facts.sheet.empty()) {
      lines.back() += kStatusSheetOpen;
      lines.back() += facts.sheet;
      lines.back() += kStatusSheetTail;
    }
  }
  std::string counts(kStatusRecordsOpen);
  counts += std::to_string(facts.records);
  counts += kStatusRecordsTail;
  // An unset count means not checked yet, which is shown differently from a count of 0.
  if (facts.problems) {
    counts += kStatusProblemsOpen;
    counts += std::to_string(*facts.problems);
    counts += kStatusProblemsTail;
  } else {
    counts += kStatusNotChecked;
  }
  lines.push_back(std::move(counts));
  std::string notices(kStatusNoticesOpen);
  // The hints are included in `notices` and are shown apart: 7 notices with 2 hints read as 5 and
  // 2. `id_hints` must not exceed `notices`.
  if (facts.id_hints > 0) {
    notices += std::to_string(facts.notices - facts.id_hints);
    notices += kStatusIdHintsOpen;
    notices += std::to_string(facts.id_hints);
  } else {
    notices += std::to_string(facts.notices);
  }
  notices += kStatusNoticesTail;
  notices += kStatusKeyHint;
  if (!facts.current_cell.empty()) {
    notices += kStatusCell;
    notices += facts.current_cell;
  }
  lines.push_back(std::move(notices));
  // The order is a ranking: a failure hides a change on disk, and a change hides when it was last
  // saved.
  if (!facts.failed.empty()) {
    lines.push_back(std::string(kStatusFailed) + facts.failed);
  } else if (facts.changed) {
    lines.emplace_back(kStatusChangedOnDisk);
  } else {
    lines.push_back(facts.saved.empty()
                        ? std::string(kStatusNotSaved)
                        : std::string(kStatusSaved) + facts.saved);
  }
  return lines;
}

// Adds the problems that name a cell to the number of unlisted ones, which is read back from the
// report's last line: 3 cells and a last line giving 40 make 43.
uint64_t ProblemCount(const std::vector<std::string>& report,
                      const std::vector<conversion::ProblemCell>& cells) {
  uint64_t count = 0;
  for (const conversion::ProblemCell& cell : cells) {
    if (cell.NamesACell()) ++count;
  }
  if (report.empty()) return count;
  std::string_view last = report.back();
  if (last.substr(0, conversion::kUnlistedOpen.size()) !=
      conversion::kUnlistedOpen) {
    return count;
  }
  last.remove_prefix(conversion::kUnlistedOpen.size());
  uint64_t unlisted = 0;
  size_t digits = 0;
  // 19 digits always fit in 64 bits, so the sum cannot overflow. With a longer number the rest no
  // longer equals the tail, and the line adds nothing.
  while (digits < last.size() && digits < 19 && last[digits] >= '0' &&
         last[digits] <= '9') {
    unlisted = unlisted * 10 + static_cast<uint64_t>(last[digits] - '0');
    ++digits;
  }
  if (digits > 0 && last.substr(digits) == conversion::kUnlistedTail) {
    count += unlisted;
  }
  return count;
}

// Keeps one entry per problem in the same order, with an empty one where no cell is named, so an
// index into `cells` is good for the result too.
std::vector<std::optional<conversion::SheetCell>> ReportCells(
    const std::vector<conversion::ProblemCell>& cells) {
  std::vector<std::optional<conversion::SheetCell>> sheet_cells;
  sheet_cells.reserve(cells.size());
  for (const conversion::ProblemCell& cell : cells) {
    if (cell.NamesACell()) {
      sheet_cells.push_back(conversion::SheetCell{cell.sheet_row, cell.column});
    } else {
      sheet_cells.push_back(std::nullopt);
    }
  }
  return sheet_cells;
}

std::vector<NoticeEntry> NoticeEntries(
    const std::vector<conversion::Notice>& notices) {
  std::vector<NoticeEntry> entries;
  for (const conversion::Notice& notice : notices) {
    std::optional<conversion::SheetCell> first;
    if (!notice.cells.empty()) first = notice.cells.front();
    entries.push_back({conversion::NoticeText(notice), first});
    // A single cell is already reached through the notice's own entry. A notice with 3 cells makes
    // 4 entries, the first cell being the target of two.
    if (notice.cells.size() < 2) continue;
    for (const conversion::SheetCell& cell : notice.cells) {
      entries.push_back(
          {std::string(kNoticeCellIndent) + conversion::CellAddress(cell),
           cell});
    }
  }
  return entries;
}

void AddSheetEntries(const std::vector<std::string>& sheets,
                     std::vector<NoticeEntry>& entries) {
  for (const std::string& sheet : sheets) {
    if (sheet.empty()) continue;
    entries.push_back(
        {std::string(kImportSheetOpen) + sheet + std::string(kImportSheetTail),
         std::nullopt, sheet});
  }
}

std::string HiddenSheetMessage(const std::string& sheet, bool others) {
  std::string text =
      std::string(kHiddenSheetOpen) + sheet + std::string(kHiddenSheetTail);
  if (others) text += kHiddenSheetOthers;
  return text;
}

std::optional<std::string> UnreadWarning(
    const std::vector<conversion::Notice>& notices) {
  constexpr size_t kMostLines = 3;
  std::string text(kUnreadWarningOpen);
  size_t lines = 0;
  for (const conversion::Notice& notice : notices) {
    if (notice.kind != conversion::NoticeKind::kRowsNotRead &&
        notice.kind != conversion::NoticeKind::kColumnNotRead) {
      continue;
    }
    text.push_back('\n');
    // The fourth matching notice gets the closing "more" text instead of its own and ends the
    // loop, so five of them show as three texts and that one line.
    if (lines++ == kMostLines) {
      text += kUnreadWarningMore;
      break;
    }
    text += conversion::NoticeText(notice);
  }
  if (lines == 0) return std::nullopt;
  text.push_back('\n');
  text += kUnreadWarningTail;
  return text;
}

// Gives counts where UnreadWarning quotes the notices. A count of zero leaves its line out, and
// with both at zero there is no warning.
std::optional<std::string> CheckedWarning(
    const std::vector<conversion::Notice>& notices) {
  const size_t id_hints = conversion::CountIdNumberHints(notices);
  size_t unread = 0;
  for (const conversion::Notice& notice : notices) {
    if (notice.kind == conversion::NoticeKind::kRowsNotRead ||
        notice.kind == conversion::NoticeKind::kColumnNotRead) {
      ++unread;
    }
  }
  if (id_hints == 0 && unread == 0) return std::nullopt;
  std::string text(kCheckedWarningOpen);
  if (id_hints > 0) {
    text += '\n';
    text += kCheckedWarningIdOpen;
    text += std::to_string(id_hints);
    text += kCheckedWarningIdTail;
  }
  if (unread > 0) {
    text += '\n';
    text += kCheckedWarningUnreadOpen;
    text += std::to_string(unread);
    text += kCheckedWarningUnreadTail;
  }
  text += '\n';
  text += kCheckedWarningTail;
  return text;
}

}  // namespace window
