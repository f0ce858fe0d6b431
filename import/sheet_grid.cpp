/*
 * Collects one worksheet's cells in any order and turns them into a record table plus notices on
 * what stayed out of it. Put and PutStoredText pass positions through Slot, which checks them and
 * clears what an earlier write left; error names, long-number bits and texts beyond the table's
 * columns are held beside the table. Own sheet names must come in before other sheets are
 * reported, and SheetRead before those reports, since it empties their list. TakeResult comes
 * last: it finds the leading filled rows, builds the notices from what lies outside them and moves
 * the table out.
 */
#include "import/sheet_grid.h"

#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "conversion/notice_texts.h"
#include "conversion/own_workbook.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"

namespace importer {
namespace {

using conversion::Notice;
using conversion::NoticeKind;
using conversion::SheetCell;

// Numbers from here on have lost digits in a spreadsheet, which keeps 15
// significant ones.
constexpr double kLongNumber = 1e15;

// What an error value's entry costs beside its name: the node of a map.
constexpr size_t kErrorEntryBytes = 96;

std::string Quoted(std::string_view name) {
  return std::string(conversion::kSheetOpen) + std::string(name) +
         std::string(conversion::kSheetClose);
}

}  // namespace

// Rows and columns count from 1. Returns nullptr for a column beyond the table, after noting it if
// the cell has content. Callers pass `empty` as true for an error value too, so last_table_row_
// covers text only and errors_ has to be asked separately for its last row.
std::string_view* SheetGrid::Slot(uint32_t row, uint32_t column, bool empty) {
  if (row == 0 || column == 0 || row > kMaxRows || column > kMaxColumns) {
    throw ReadError(
        ReadProblem::kTooLarge,
        std::string(kCellOutOfRangeDetail) + PositionText(row, column) + "）");
  }
  if (column > static_cast<uint32_t>(kTableColumns)) {
    if (!empty) NoteOutsideColumns(row, column);
    return nullptr;
  }
  // The latest write to a cell wins, so an error or long-number mark from an earlier one must go.
  // Column 3 is bit 2: the mask clears 4 and keeps the row's other bits.
  if (!errors_.empty()) errors_.erase({row, column});
  if (row <= long_numbers_.size()) {
    long_numbers_[row - 1] &= static_cast<uint16_t>(~(1u << (column - 1)));
  }
  if (!empty && row > last_table_row_) last_table_row_ = row;
  return table_.Slot(static_cast<int>(column - 1), row - 1, empty);
}

void SheetGrid::NoteOutsideColumns(uint32_t row, uint32_t column) {
  // Index 0 is the first column past the table. Growing the vector leaves skipped columns with a
  // count of 0, which AddColumnsNotRead passes over.
  const size_t index = column - kTableColumns - 1;
  if (index >= outside_columns_.size()) outside_columns_.resize(index + 1);
  OutsideColumn& data = outside_columns_[index];
  ++data.cells;
  if (data.first_row == 0 || row < data.first_row) data.first_row = row;
  // One bit per row, however many cells it has outside, so that AddRowsNotRead counts the row
  // once. Row 130 is bit 2 of word 2.
  const size_t word = row / 64;
  if (word >= rows_with_outside_data_.size()) {
    rows_with_outside_data_.resize(word + 1);
  }
  rows_with_outside_data_[word] |= uint64_t{1} << (row % 64);
}

void SheetGrid::Put(uint32_t row, uint32_t column, CellValue value) {
  // An error is kept by name in errors_ and its cell is left blank. It stops the import only if
  // TakeResult finds it within the filled rows; below them it merely makes its row count as not
  // read.
  if (value.kind == CellKind::kError) {
    std::string_view* cell = Slot(row, column, true);
    if (column <= static_cast<uint32_t>(kTableColumns)) {
      Spend(kErrorEntryBytes + value.text.size());
      errors_[{row, column}] = std::move(value.text);
    } else {
      // Slot was told the cell is empty and noted nothing, so an error beyond the table is noted
      // here. Its name is not kept.
      NoteOutsideColumns(row, column);
    }
    if (cell != nullptr) *cell = {};
    return;
  }
  if (column > static_cast<uint32_t>(kTableColumns) &&
      value.kind != CellKind::kEmpty &&
      !(value.kind == CellKind::kText && value.text.empty())) {
    // Called for its range check and its count of the column; the pointer is always null here. The
    // text goes to KeepOutside, which has a byte limit of its own apart from Spend's.
    Slot(row, column, false);
    KeepOutside(row, column,
                value.kind == CellKind::kText ? value.text : SheetText(value));
    return;
  }
  if (value.kind == CellKind::kText) {
    std::string_view* cell = Slot(row, column, value.text.empty());
    if (cell != nullptr) {
      Spend(value.text.size());
      *cell = table_.Copy(value.text);
    }
    return;
  }
  std::string_view* cell = Slot(row, column, value.kind == CellKind::kEmpty);
  // Only an empty value can still lie beyond the table at this point, and it needs no record.
  if (cell == nullptr) return;
  const std::string text = SheetText(value);
  // The sign does not matter: -1e15 is long as well, while 999999999999999, with 15 digits, is
  // not.
  const bool long_number =
      value.kind == CellKind::kNumber && std::fabs(value.number) >= kLongNumber;
  // A long number is listed for the hints, a cell of their own each.
  Spend(text.size() + (long_number ? sizeof(conversion::SheetCell) : 0));
  *cell = table_.Copy(text);
  if (long_number) {
    // The vector reaches only to the last row that had a long number; rows past its end count as
    // having none. Slot has already cleared this cell's bit, so a shorter number written later
    // leaves no mark.
    if (row > long_numbers_.size()) long_numbers_.resize(row);
    long_numbers_[row - 1] |= static_cast<uint16_t>(1u << (column - 1));
  }
}

// Call after Slot and before copying, so that the table's blocks are in the sum and an oversized
// text is refused before it takes memory. The sum only grows: a cell written twice is charged
// twice. Reaching the budget exactly still passes.
void SheetGrid::Spend(size_t bytes) {
  text_bytes_ += bytes;
  if (text_bytes_ + table_.BlockBytes() <= text_budget_) return;
  throw ReadError(ReadProblem::kTooLarge,
                  std::string(kTextBudgetDetail) +
                      std::to_string(kTextBudgetBytes >> 20) + " MB");
}

bool SheetGrid::IsLongNumber(uint32_t row, uint32_t column) const {
  return row <= long_numbers_.size() &&
         (long_numbers_[row - 1] >> (column - 1) & 1) != 0;
}

// Stores the view itself, not a copy, so the bytes behind `text` must outlive the table. Only text
// beyond the table's columns is copied, by KeepOutside.
void SheetGrid::PutStoredText(uint32_t row, uint32_t column,
                              std::string_view text) {
  if (column > static_cast<uint32_t>(kTableColumns) && !text.empty()) {
    Slot(row, column, false);
    KeepOutside(row, column, text);
    return;
  }
  std::string_view* cell = Slot(row, column, text.empty());
  if (cell != nullptr) {
    Spend(0);  // the text is the reader's, counted there; the block here
    *cell = text;
  }
}

void SheetGrid::KeepOutside(uint32_t row, uint32_t column,
                            std::string_view text) {
  if (text.empty()) return;
  const auto at = outside_texts_.find({row, column});
  // A cell already kept is replaced. Its fixed share, kUnreadCellBytes, was charged at the first
  // write, so only the text sizes are exchanged.
  if (at != outside_texts_.end()) {
    outside_bytes_ -= at->second.size();
    outside_bytes_ += text.size();
    at->second = text;
    return;
  }
  if (outside_rows_.size() >= kMaxUnreadRows &&
      outside_rows_.find(row) == outside_rows_.end()) {
    // Only the first rows are kept: a row above them takes the place of
    // the last.
    const auto last = std::prev(outside_rows_.end());
    if (row > last->first) return;
    const uint32_t dropped = last->first;
    // The dropped row is the highest one kept, so everything from its first cell to the end of the
    // map belongs to it. Each cell gives back its text and its fixed share.
    for (auto it = outside_texts_.lower_bound({dropped, 0});
         it != outside_texts_.end();) {
      outside_bytes_ -= it->second.size() + kUnreadCellBytes;
      it = outside_texts_.erase(it);
    }
    outside_rows_.erase(last);
  }
  // A text that does not fit is left out, yet a shorter one after it may still go in. The row is
  // entered in outside_rows_ only below, so that map lists just rows with a kept text.
  if (outside_bytes_ + text.size() + kUnreadCellBytes > kUnreadTextBytes)
    return;
  outside_bytes_ += text.size() + kUnreadCellBytes;
  outside_texts_.emplace(std::make_pair(row, column), std::string(text));
  ++outside_rows_[row];
}

// Joins two sources: table cells below the filled rows, and kept texts beyond the table's columns
// from any row, filled ones included. Error values do not appear, as their cells are blank.
std::vector<conversion::UnreadCell> SheetGrid::UnreadCells(
    uint32_t filled) const {
  std::vector<conversion::UnreadCell> cells;
  // The table's columns of the rows below the end of the scan.
  size_t rows = 0;
  const uint32_t last = std::min(last_table_row_, kMaxRows);
  for (uint32_t row = filled + 1; row <= last && rows < kMaxUnreadRows; ++row) {
    if (!table_.BlockHeld(row - 1)) {
      // Jumps to the last row of a block that is not held, and the loop's ++row enters the next
      // one. With blocks of 4 rows, row 6 would become 8 and then 9.
      row = static_cast<uint32_t>((row - 1) /
                                      conversion::RecordTable::kBlockRows *
                                      conversion::RecordTable::kBlockRows +
                                  conversion::RecordTable::kBlockRows);
      continue;
    }
    bool any = false;
    for (int c = 0; c < kTableColumns; ++c) {
      const std::string_view text = table_.Cell(c, row - 1);
      if (text.empty()) continue;
      any = true;
      cells.push_back({{static_cast<int>(row), c + 1}, std::string(text)});
    }
    if (any) ++rows;
  }
  for (const auto& [at, text] : outside_texts_) {
    cells.push_back(
        {{static_cast<int>(at.first), static_cast<int>(at.second)}, text});
  }
  // Table cells and outside texts of one row must stand together, as the cut below detects a new
  // row by comparing neighbours.
  std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return a.cell.row != b.cell.row ? a.cell.row < b.cell.row
                                    : a.cell.column < b.cell.column;
  });
  // At most the first kMaxUnreadRows rows of both together.
  rows = 0;
  // Each source may bring kMaxUnreadRows rows of its own, so the union can hold up to twice as
  // many. The cut falls at the first cell of the first row too many, never inside a row.
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i == 0 || cells[i].cell.row != cells[i - 1].cell.row) {
      if (++rows > kMaxUnreadRows) {
        cells.resize(i);
        break;
      }
    }
  }
  return cells;
}

void SheetGrid::WorkbookProperty(std::string_view name,
                                 std::string_view value) {
  if (name == conversion::kKeywordsProperty) {
    const std::string_view mark = conversion::kOwnSheetsProperty;
    // The keywords count only if they start with the property's name followed by the mark
    // character. The size test comes first so that value[mark.size()] exists.
    if (value.size() <= mark.size() || value.substr(0, mark.size()) != mark ||
        value[mark.size()] != conversion::kOwnSheetsKeywordMark) {
      return;
    }
    value.remove_prefix(mark.size() + 1);
  } else if (name != conversion::kOwnSheetsProperty) {
    return;
  }
  size_t start = 0;
  // Empty names between separators are skipped. For two one-letter names, size 3, `end` is 1 and
  // then 3, and `start` goes 0, 2, 4, which ends the loop.
  while (start <= value.size()) {
    size_t end = value.find(conversion::kOwnSheetsSeparator, start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) own_sheets_.emplace(value.substr(start, end - start));
    start = end + 1;
  }
}

// The table takes over the store, since views put in by PutStoredText are not copies and need
// their bytes kept alive.
void SheetGrid::KeepStore(base::TextStore store) {
  table_.KeepStore(std::move(store));
}

// Until this is called AddSheets stays silent.
void SheetGrid::SheetRead(std::string_view name, bool hidden) {
  sheet_told_ = true;
  sheet_name_ = name;
  sheet_hidden_ = hidden;
  other_sheets_.clear();
}

void SheetGrid::OtherSheetWithData(std::string_view name, bool hidden,
                                   uint32_t row, uint32_t column) {
  // The name is looked up at once, so a WorkbookProperty call that comes later does not remove a
  // sheet already listed.
  if (own_sheets_.find(name) != own_sheets_.end()) return;
  other_sheets_.push_back({std::string(name), hidden, row, column});
}

void SheetGrid::TextCutShort(uint32_t row, uint32_t column) {
  // The first kMaxNoticeCells positions are listed and the others only counted; AddDamage reports
  // that count in a separate notice.
  if (cut_texts_.size() == conversion::kMaxNoticeCells) {
    ++more_cut_texts_;
    return;
  }
  cut_texts_.push_back({static_cast<int>(row), static_cast<int>(column)});
}

void SheetGrid::FormatCutShort(std::string_view code) {
  if (cut_formats_.size() == conversion::kMaxNoticeCells) {
    ++more_cut_formats_;
    return;
  }
  cut_formats_.emplace_back(code);
}

std::string_view SheetGrid::TextAt(uint32_t row, uint32_t column) const {
  // Row 0 would wrap round in row - 1.
  if (row == 0) return {};
  return table_.Cell(static_cast<int>(column - 1), row - 1);
}

// A row is filled if column 1 or column 3 has text. Column 1 decides first: when it has text, an
// error in column 3 is not noticed here and is left to the loop over errors_ in TakeResult. An
// error met on the way throws instead of counting as blank.
bool SheetGrid::IsFilled(uint32_t row) const {
  ThrowIfError(row, 1);
  if (!TextAt(row, 1).empty()) return true;
  ThrowIfError(row, 3);
  return !TextAt(row, 3).empty();
}

void SheetGrid::ThrowIfError(uint32_t row, uint32_t column) const {
  if (errors_.empty()) return;
  const auto it = errors_.find({row, column});
  if (it == errors_.end()) return;
  Notice notice{NoticeKind::kErrorValue,
                std::string(conversion::kErrorValueOpen) + it->second +
                    std::string(conversion::kErrorValueTail),
                {{static_cast<int>(row), static_cast<int>(column)}}};
  throw ImportFailure(std::string(kErrorValueMessage), {std::move(notice)});
}

void SheetGrid::AddRowsNotRead(uint32_t filled,
                               std::vector<Notice>& notices) const {
  // Rows from the one that ended the scan on; each row counts once.
  const uint32_t end = filled + 1;
  uint32_t rows = 0;
  SheetCell first;
  auto count = [&](uint32_t row, int column) {
    ++rows;
    if (first.row == 0) first = {static_cast<int>(row), column};
  };
  auto outside = [this](uint32_t row) {
    const size_t word = row / 64;
    return word < rows_with_outside_data_.size() &&
           (rows_with_outside_data_[word] >> (row % 64) & 1) != 0;
  };
  // The first column of the row with an error, or 0 for none. Columns start at 1, so {row, 0}
  // sorts before all of the row's entries.
  auto error_in = [this](uint32_t row) {
    if (errors_.empty()) return 0u;
    const auto it = errors_.lower_bound({row, 0});
    return it != errors_.end() && it->first.first == row ? it->first.second
                                                         : 0u;
  };
  // The bitmap gives only an upper bound: 3 words cover rows 0 to 191 and yield 192, whose bit is
  // then read as unset.
  uint32_t last =
      std::max(last_table_row_,
               static_cast<uint32_t>(rows_with_outside_data_.size() * 64));
  if (!errors_.empty()) last = std::max(last, errors_.rbegin()->first.first);
  last = std::min(last, kMaxRows);
  for (uint32_t row = end; row <= last; ++row) {
    int column = 0;
    if (table_.BlockHeld(row - 1)) {
      for (int c = 0; c < kTableColumns && column == 0; ++c) {
        if (!table_.Cell(c, row - 1).empty()) column = c + 1;
      }
    }
    // The notice points at the leftmost content: with text in column 4 and an error in column 2 it
    // names 2. The column stays 0 if the row has data only beyond the table.
    if (const uint32_t e = error_in(row);
        e != 0 && (column == 0 || static_cast<int>(e) < column)) {
      column = static_cast<int>(e);
    }
    if (column != 0 || outside(row)) count(row, column);
  }
  if (rows == 0) return;
  notices.push_back(
      {NoticeKind::kRowsNotRead,
       std::string(conversion::kRowsNotReadOpen) + std::to_string(end) +
           std::string(conversion::kRowsNotReadEnd) + std::to_string(rows) +
           std::string(conversion::kRowsNotReadTail),
       {first}});
}

void SheetGrid::AddColumnsNotRead(std::vector<Notice>& notices) const {
  size_t listed = 0;
  size_t rest = 0;
  for (size_t i = 0; i < outside_columns_.size(); ++i) {
    const OutsideColumn& data = outside_columns_[i];
    if (data.cells == 0) continue;
    if (listed == conversion::kMaxNoticeCells) {
      ++rest;
      continue;
    }
    ++listed;
    // Reverses the index made in NoteOutsideColumns.
    const int column = static_cast<int>(i) + kTableColumns + 1;
    notices.push_back({NoticeKind::kColumnNotRead,
                       conversion::ColumnLetters(column) +
                           std::string(conversion::kColumnNotReadOpen) +
                           std::to_string(column) +
                           std::string(conversion::kColumnNotReadCount) +
                           std::to_string(data.cells) +
                           std::string(conversion::kColumnNotReadTail),
                       {{static_cast<int>(data.first_row), column}}});
  }
  if (rest > 0) {
    notices.push_back(
        conversion::MoreCellsNotice(NoticeKind::kColumnNotRead, rest));
  }
}

void SheetGrid::AddSheets(std::vector<Notice>& notices) const {
  if (!sheet_told_) return;
  const std::string read =
      Quoted(sheet_name_) +
      (sheet_hidden_ ? std::string(conversion::kSheetHidden) : std::string());
  if (other_sheets_.empty()) {
    if (sheet_hidden_) {
      notices.push_back(
          {NoticeKind::kOtherSheet,
           std::string(sheet_chosen_ ? conversion::kChosenSheetReadHidden
                                     : conversion::kSheetReadHidden) +
               read,
           {}});
    }
    return;
  }
  size_t listed = 0;
  for (const OtherSheet& other : other_sheets_) {
    // `listed` already includes the sheet at hand, hence the + 1 below. With a limit of 3 and 5
    // sheets, the fourth pass has 4 and reports 5 - 4 + 1 = 2 more.
    if (listed++ == conversion::kMaxNoticeCells) {
      notices.push_back(conversion::MoreCellsNotice(
          NoticeKind::kOtherSheet, other_sheets_.size() - listed + 1));
      break;
    }
    notices.push_back(
        {NoticeKind::kOtherSheet,
         std::string(sheet_chosen_ ? conversion::kChosenSheetOpen
                                   : conversion::kOtherSheetOpen) +
             read + std::string(conversion::kOtherSheetMiddle) +
             Quoted(other.name) +
             (other.hidden ? std::string(conversion::kSheetHidden)
                           : std::string()) +
             std::string(conversion::kOtherSheetTail) +
             conversion::CellAddress({static_cast<int>(other.row),
                                      static_cast<int>(other.column)}) +
             std::string(conversion::kOtherSheetClose),
         {}});
  }
}

void SheetGrid::AddDamage(std::vector<Notice>& notices) const {
  for (const std::string& code : cut_formats_) {
    notices.push_back({NoticeKind::kDamaged,
                       std::string(conversion::kFormatCutOpen) + code +
                           std::string(conversion::kFormatCutTail),
                       {}});
  }
  if (more_cut_formats_ > 0) {
    notices.push_back(
        conversion::MoreCellsNotice(NoticeKind::kDamaged, more_cut_formats_));
  }
  // All cut texts share one notice with their cells, whereas each cut format has its own, without
  // a cell.
  if (!cut_texts_.empty()) {
    notices.push_back({NoticeKind::kDamaged,
                       std::string(conversion::kTextCutShort), cut_texts_});
  }
  if (more_cut_texts_ > 0) {
    notices.push_back(
        conversion::MoreCellsNotice(NoticeKind::kDamaged, more_cut_texts_));
  }
}

// Callable only on an expiring grid, because it moves the table out. Throws ImportFailure if a row
// to be imported holds an error value.
ImportResult SheetGrid::TakeResult() && {
  uint32_t filled = 0;
  while (IsFilled(filled + 1)) ++filled;
  // IsFilled looks at columns 1 and 3 at most, so errors elsewhere in the filled rows surface
  // here. The map is ordered by row, then column, so the topmost and leftmost of them is reported.
  for (const auto& [cell, name] : errors_) {
    if (cell.first <= filled) ThrowIfError(cell.first, cell.second);
  }
  ImportResult result;
  // The notices and UnreadCells read table_, so they must be done before Build moves it away.
  AddRowsNotRead(filled, result.notices);
  AddColumnsNotRead(result.notices);
  AddSheets(result.notices);
  AddDamage(result.notices);
  result.unread = UnreadCells(filled);
  result.sheet_name = sheet_name_;
  result.sheet_hidden = sheet_hidden_;
  for (const OtherSheet& other : other_sheets_) {
    result.other_sheets.push_back(other.name);
  }
  // Long numbers below the filled rows are not listed, and the vector may end before those rows
  // do.
  const uint32_t last_long =
      std::min<uint32_t>(filled, static_cast<uint32_t>(long_numbers_.size()));
  for (uint32_t row = 1; row <= last_long; ++row) {
    for (uint32_t column = 1; column <= static_cast<uint32_t>(kTableColumns);
         ++column) {
      if (IsLongNumber(row, column)) {
        result.long_numbers.push_back(
            {static_cast<int>(row), static_cast<int>(column)});
      }
    }
  }
  // Swapping with an empty vector releases the memory before the table is built, which clear()
  // would not do.
  std::vector<uint16_t>().swap(long_numbers_);
  // With no filled row the result is a fresh one-row table, and the collected one is not used.
  result.table = filled == 0
                     ? conversion::RecordTable(1, kTableColumns)
                     : std::move(table_).Build(static_cast<int>(filled));
  return result;
}

}  // namespace importer
