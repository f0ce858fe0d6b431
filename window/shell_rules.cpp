#include "window/shell_rules.h"

#include "conversion/texts.h"
#include "window/window_texts.h"

namespace window {
namespace {

// Consumes `prefix` from the front of `rest`.
bool Take(std::string_view& rest, std::string_view prefix) {
  if (rest.substr(0, prefix.size()) != prefix) return false;
  rest.remove_prefix(prefix.size());
  return true;
}

// Consumes a positive decimal number of at most nine digits.
std::optional<int> TakeNumber(std::string_view& rest) {
  int value = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    if (digits == 9) return std::nullopt;
    value = value * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || value == 0) return std::nullopt;
  rest.remove_prefix(digits);
  return value;
}

// "R行，第C" followed by `tail`.
std::optional<ProblemCell> TakeCell(std::string_view rest,
                                    std::string_view tail) {
  const std::optional<int> row = TakeNumber(rest);
  if (!row || !Take(rest, conversion::kRowColumn)) return std::nullopt;
  const std::optional<int> column = TakeNumber(rest);
  if (!column || !Take(rest, tail)) return std::nullopt;
  return ProblemCell{*row, *column};
}

}  // namespace

std::string WithFullStop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message.push_back('.');
  }
  return message;
}

std::optional<ProblemCell> ProblemCellOfLine(std::string_view line) {
  if (Take(line, conversion::kDupOpen)) {
    return TakeCell(line, conversion::kDupMiddle);
  }
  if (Take(line, conversion::kRowPrefix)) {
    return TakeCell(line, conversion::kColumnSuffix);
  }
  return std::nullopt;
}

std::vector<std::string> StatusLines(const StatusFacts& facts) {
  std::vector<std::string> lines;
  if (facts.workbook.empty()) {
    lines.emplace_back(kStatusNoWorkbook);
  } else {
    lines.push_back(facts.workbook);
  }
  std::string counts(kStatusRecordsOpen);
  counts += std::to_string(facts.records);
  counts += kStatusRecordsTail;
  if (facts.problems) {
    counts += kStatusProblemsOpen;
    counts += std::to_string(*facts.problems);
    counts += kStatusProblemsTail;
  } else {
    counts += kStatusNotChecked;
  }
  lines.push_back(std::move(counts));
  std::string notices(kStatusNoticesOpen);
  notices += std::to_string(facts.notices);
  notices += kStatusNoticesTail;
  if (!facts.current_cell.empty()) {
    notices += kStatusCell;
    notices += facts.current_cell;
  }
  lines.push_back(std::move(notices));
  lines.push_back(facts.saved.empty() ? std::string(kStatusNotSaved)
                                      : std::string(kStatusSaved) + facts.saved);
  return lines;
}

int ProblemCount(const std::vector<std::string>& report) {
  return report.empty() ? 0 : static_cast<int>(report.size()) - 1;
}

std::vector<std::optional<conversion::SheetCell>> ReportCells(
    const std::vector<std::string>& lines) {
  std::vector<std::optional<conversion::SheetCell>> cells;
  cells.reserve(lines.size());
  for (const std::string& line : lines) {
    const std::optional<ProblemCell> cell = ProblemCellOfLine(line);
    if (cell) {
      cells.push_back(conversion::SheetCell{cell->sheet_row, cell->column});
    } else {
      cells.push_back(std::nullopt);
    }
  }
  return cells;
}

std::vector<NoticeEntry> NoticeEntries(
    const std::vector<conversion::Notice>& notices) {
  std::vector<NoticeEntry> entries;
  for (const conversion::Notice& notice : notices) {
    std::optional<conversion::SheetCell> first;
    if (!notice.cells.empty()) first = notice.cells.front();
    entries.push_back({conversion::NoticeText(notice), first});
    if (notice.cells.size() < 2) continue;
    for (const conversion::SheetCell& cell : notice.cells) {
      entries.push_back(
          {std::string(kNoticeCellIndent) + conversion::CellAddress(cell),
           cell});
    }
  }
  return entries;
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

}  // namespace window
