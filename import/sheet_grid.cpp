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
  return table_.Slot(static_cast<int>(column - 1), row - 1, empty);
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
    if (cell != nullptr) *cell = table_.Copy(value.text);
    return;
  }
  std::string_view* cell = Slot(row, column, value.kind == CellKind::kEmpty);
  if (cell != nullptr) *cell = table_.Copy(SheetText(value));
}

void SheetGrid::PutStoredText(uint32_t row, uint32_t column,
                              std::string_view text) {
  std::string_view* cell = Slot(row, column, text.empty());
  if (cell != nullptr) *cell = text;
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
