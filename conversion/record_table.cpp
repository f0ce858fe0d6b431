#include "conversion/record_table.h"

#include <algorithm>

namespace conversion {
namespace {
const std::string kEmpty;
}

RecordTable::RecordTable(int rows, int columns)
    : RecordTable(rows, columns, std::vector<Block>()) {}

RecordTable::RecordTable(int rows, int columns, std::vector<Block> blocks)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      blocks_(std::move(blocks)) {
  blocks_.resize((static_cast<size_t>(rows_) + kBlockRows - 1) / kBlockRows);
  for (size_t b = 0; b < blocks_.size(); ++b) {
    if (!blocks_[b].empty()) blocks_[b].resize(BlockCells(b));
  }
}

size_t RecordTable::BlockCells(size_t block) const {
  const size_t first_row = block * kBlockRows;
  const size_t block_rows =
      std::min<size_t>(kBlockRows, static_cast<size_t>(rows_) - first_row);
  return block_rows * static_cast<size_t>(columns_);
}

const std::string& RecordTable::Cell(int column, int row) const {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return kEmpty;
  const Block& block = blocks_[static_cast<size_t>(row) / kBlockRows];
  if (block.empty()) return kEmpty;
  return block[static_cast<size_t>(row % kBlockRows) * columns_ + column];
}

void RecordTable::SetCell(int column, int row, std::string text) {
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return;
  const size_t b = static_cast<size_t>(row) / kBlockRows;
  Block& block = blocks_[b];
  if (block.empty()) {
    if (text.empty()) return;
    block.resize(BlockCells(b));
  }
  block[static_cast<size_t>(row % kBlockRows) * columns_ + column] = std::move(text);
}

}  // namespace conversion
