#include "import/sheet_grid.h"

#include "import/read_error.h"
#include "import/sheet_text.h"
#include "text/failure.h"

namespace importer {
namespace {
const std::string kEmptyText;
}

void SheetGrid::Put(uint32_t row, uint32_t column, CellValue value) {
  if (row == 0 || column == 0 || row > kMaxRows || column > kMaxColumns) {
    throw ReadError(ReadProblem::kTooLarge,
                    "单元格位置超出范围（第" + std::to_string(row) + "行，第" +
                        std::to_string(column) + "列）");
  }
  if (column > static_cast<uint32_t>(kTableColumns)) return;
  const std::pair<uint32_t, uint32_t> at(row, column);
  if (value.kind == CellKind::kError) {
    errors_.insert(at);
    value = CellValue();
  } else if (!errors_.empty()) {
    errors_.erase(at);
  }
  const size_t b = (row - 1) / kBlockRows;
  if (b >= blocks_.size()) {
    if (value.kind == CellKind::kEmpty) return;
    blocks_.resize(b + 1);
  }
  Block& block = blocks_[b];
  if (block.empty()) {
    if (value.kind == CellKind::kEmpty) return;
    block.resize(static_cast<size_t>(kBlockRows) * kTableColumns);
  }
  std::string& cell =
      block[static_cast<size_t>((row - 1) % kBlockRows) * kTableColumns + column - 1];
  if (value.kind == CellKind::kText) {
    cell = std::move(value.text);  // most cells: no copy
  } else {
    cell = SheetText(value);
  }
}

const std::string& SheetGrid::TextAt(uint32_t row, uint32_t column) const {
  const size_t b = (row - 1) / kBlockRows;
  if (row == 0 || b >= blocks_.size() || blocks_[b].empty()) return kEmptyText;
  return blocks_[b][static_cast<size_t>((row - 1) % kBlockRows) * kTableColumns +
                    column - 1];
}

bool SheetGrid::IsFilled(uint32_t row) const {
  ThrowIfError(row, 1);
  if (!TextAt(row, 1).empty()) return true;
  ThrowIfError(row, 3);
  return !TextAt(row, 3).empty();
}

void SheetGrid::ThrowIfError(uint32_t row, uint32_t column) const {
  if (!errors_.empty() && errors_.count({row, column}) != 0) {
    throw text::Failure(std::string(kErrorValueMessage));
  }
}

conversion::RecordTable SheetGrid::TakeTable() && {
  uint32_t filled = 0;
  while (IsFilled(filled + 1)) ++filled;
  if (filled == 0) return conversion::RecordTable(1, kTableColumns);
  for (const auto& [row, column] : errors_) {
    if (row <= filled) ThrowIfError(row, column);
  }
  // Rows below the table go; the table trims its last block.
  blocks_.resize((filled + kBlockRows - 1) / kBlockRows);
  return conversion::RecordTable(static_cast<int>(filled), kTableColumns,
                                 std::move(blocks_));
}

}  // namespace importer
