#include "import/sheet_grid.h"

#include "base/failure.h"
#include "import/cells/read_error.h"
#include "import/cells/sheet_text.h"

namespace importer {

std::string_view* SheetGrid::Slot(uint32_t row, uint32_t column, bool empty) {
  if (row == 0 || column == 0 || row > kMaxRows || column > kMaxColumns) {
    throw ReadError(ReadProblem::kTooLarge,
                    "单元格位置超出范围（第" + std::to_string(row) + "行，第" +
                        std::to_string(column) + "列）");
  }
  if (column > static_cast<uint32_t>(kTableColumns)) return nullptr;
  if (!errors_.empty()) errors_.erase({row, column});
  const size_t before = table_.CellBytes();
  std::string_view* cell =
      table_.Slot(static_cast<int>(column - 1), row - 1, empty);
  text_bytes_ += table_.CellBytes() - before;
  return cell;
}

void SheetGrid::Put(uint32_t row, uint32_t column, CellValue value) {
  if (value.kind == CellKind::kError) {
    std::string_view* cell = Slot(row, column, true);
    if (column <= static_cast<uint32_t>(kTableColumns))
      errors_.insert({row, column});
    if (cell != nullptr) *cell = {};
    return;
  }
  if (value.kind == CellKind::kText) {
    std::string_view* cell = Slot(row, column, value.text.empty());
    if (cell != nullptr) {
      Spend(value.text.size(), row, column);
      *cell = table_.Copy(value.text);
    }
    return;
  }
  std::string_view* cell = Slot(row, column, value.kind == CellKind::kEmpty);
  if (cell != nullptr) {
    const std::string text = SheetText(value);
    Spend(text.size(), row, column);
    *cell = table_.Copy(text);
  }
}

void SheetGrid::Spend(size_t bytes, uint32_t row, uint32_t column) {
  text_bytes_ += bytes;
  if ((column == 1 || column == 3) && bytes > 0 && row == filled_ + 1) {
    ++filled_;
    while (!TextAt(filled_ + 1, 1).empty() || !TextAt(filled_ + 1, 3).empty())
      ++filled_;
  }
  if (text_bytes_ <= kTextBudgetBytes) return;
  const size_t later = filled_ > kRecordsBeforeGrowth
                           ? size_t{filled_ - kRecordsBeforeGrowth}
                           : size_t{0};
  const size_t limit = kTextBudgetBytes + later * kTextPerLaterRecord;
  if (text_bytes_ <= limit) return;
  throw ReadError(ReadProblem::kTooLarge,
                  std::string(kTextBudgetDetail) + std::to_string(limit >> 20) +
                      " MB");
}

void SheetGrid::PutStoredText(uint32_t row, uint32_t column,
                              std::string_view text) {
  std::string_view* cell = Slot(row, column, text.empty());
  if (cell != nullptr) {
    Spend(0, row, column);  // the text is the reader's, counted there
    *cell = text;
  }
}

void SheetGrid::KeepStore(base::TextStore store) {
  table_.KeepStore(std::move(store));
}

std::string_view SheetGrid::TextAt(uint32_t row, uint32_t column) const {
  if (row == 0) return {};
  return table_.Cell(static_cast<int>(column - 1), row - 1);
}

bool SheetGrid::IsFilled(uint32_t row) const {
  ThrowIfError(row, 1);
  if (!TextAt(row, 1).empty()) return true;
  ThrowIfError(row, 3);
  return !TextAt(row, 3).empty();
}

void SheetGrid::ThrowIfError(uint32_t row, uint32_t column) const {
  if (!errors_.empty() && errors_.count({row, column}) != 0) {
    throw base::Failure(std::string(kErrorValueMessage));
  }
}

conversion::RecordTable SheetGrid::TakeTable() && {
  uint32_t filled = 0;
  while (IsFilled(filled + 1)) ++filled;
  for (const auto& [row, column] : errors_) {
    if (row <= filled) ThrowIfError(row, column);
  }
  if (filled == 0) return conversion::RecordTable(1, kTableColumns);
  return std::move(table_).Build(static_cast<int>(filled));
}

}  // namespace importer
