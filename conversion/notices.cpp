/*
 * Turns what an import noticed into text and tallies. NoticeGroups gathers cells into one Notice
 * per distinct key, and NoticeText prints a notice with the addresses that CellAddress makes.
 * FindStrictFindings reduces a list of notices to the figures that StrictRefusal words as one
 * line. AppendTo copies the groups as they stand, so cells added afterwards do not reach its
 * `out`.
 */
#include "conversion/notices.h"

#include <algorithm>

#include "conversion/notice_texts.h"

namespace conversion {

std::string ColumnLetters(int column) {
  std::string letters;
  // The letters have no zero digit, so 1 is taken off before both the remainder and the division:
  // 28 gives digit 1 ('B') and leaves 1 ('A'), reversed to "AB". Zero or less gives an empty
  // string.
  while (column > 0) {
    const int digit = (column - 1) % 26;
    letters.push_back(static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  std::reverse(letters.begin(), letters.end());
  return letters;
}

std::string CellAddress(SheetCell cell) {
  if (cell.column <= 0) {
    return std::string(kNoticeRowOpen) + std::to_string(cell.row) +
           std::string(kNoticeRowTail);
  }
  return ColumnLetters(cell.column) + std::to_string(cell.row);
}

bool IsHint(NoticeKind kind) {
  // Without a default, a compiler can warn when a new kind is not placed here.
  switch (kind) {
    case NoticeKind::kRowsNotRead:
    case NoticeKind::kColumnNotRead:
    case NoticeKind::kOtherSheet:
    case NoticeKind::kErrorValue:
    case NoticeKind::kDamaged:
      return false;
    case NoticeKind::kHeading:
    case NoticeKind::kLongNumber:
    case NoticeKind::kIdNumber:
    case NoticeKind::kIdSamePerson:
    case NoticeKind::kFullWidth:
    case NoticeKind::kLabel:
    case NoticeKind::kNotGbk:
      return true;
  }
  return true;
}

bool IsIdNumberHint(const Notice& notice) {
  switch (notice.kind) {
    case NoticeKind::kLongNumber:
    case NoticeKind::kIdNumber:
    case NoticeKind::kIdSamePerson:
      return true;
    case NoticeKind::kFullWidth:
      // The first cell decides for the whole notice; front() on an empty vector is undefined, so
      // emptiness is tested first.
      return !notice.cells.empty() && notice.cells.front().column == 3;
    default:
      return false;
  }
}

size_t CountIdNumberHints(const std::vector<Notice>& notices) {
  return static_cast<size_t>(
      std::count_if(notices.begin(), notices.end(), IsIdNumberHint));
}

// Counts notices, not cells: one notice naming three cells adds 1.
StrictFindings FindStrictFindings(const std::vector<Notice>& notices) {
  StrictFindings findings;
  for (const Notice& notice : notices) {
    if (IsIdNumberHint(notice)) ++findings.id_hints;
    if (notice.kind == NoticeKind::kRowsNotRead) ++findings.unread_rows;
    if (notice.kind == NoticeKind::kHeading) findings.heading = true;
  }
  return findings;
}

std::string StrictRefusal(const StrictFindings& findings) {
  std::string line(kStrictOpen);
  std::string why;
  // Puts the joining text between reasons only, never before the first.
  auto add = [&why](const std::string& reason) {
    if (!why.empty()) why += kStrictAnd;
    why += reason;
  };
  if (findings.id_hints > 0) {
    add(std::string(kStrictIdOpen) + std::to_string(findings.id_hints) +
        std::string(kStrictIdTail));
  }
  if (findings.unread_rows > 0) add(std::string(kStrictUnread));
  if (findings.heading) add(std::string(kStrictHeading));
  return line + why;
}

std::string NoticeText(const Notice& notice) {
  std::string line = notice.message;
  for (size_t i = 0; i < notice.cells.size(); ++i) {
    line += i == 0 ? kNoticeCellsSeparator : kNoticeCellSeparator;
    line += CellAddress(notice.cells[i]);
  }
  return line;
}

void NoticeGroups::Add(std::string_view key, SheetCell cell,
                       std::string message) {
  // The limit covers all groups together and is tested before the key is looked up, so a value
  // first met after it gets no group and its message is dropped.
  if (listed_ >= kMaxNoticeCells) {
    ++rest_;
    return;
  }
  ++listed_;
  // Maps a new key to the index its group is about to take; a known key keeps its old index, and
  // its first message stands.
  auto [it, inserted] = by_key_.try_emplace(std::string(key), groups_.size());
  if (inserted) groups_.push_back({kind_, std::move(message), {}});
  groups_[it->second].cells.push_back(cell);
}

void NoticeGroups::AppendTo(std::vector<Notice>& out) const {
  out.insert(out.end(), groups_.begin(), groups_.end());
  // Count also raises rest_, so this line can appear although fewer than kMaxNoticeCells cells
  // were listed.
  if (rest_ > 0) out.push_back(MoreCellsNotice(kind_, rest_));
}

Notice MoreCellsNotice(NoticeKind kind, size_t rest) {
  return {kind,
          std::string(kNoticeMoreOpen) + std::to_string(rest) +
              std::string(kNoticeMoreTail),
          {}};
}

}  // namespace conversion
